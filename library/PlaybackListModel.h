#pragma once
// The lines of the playback list, made from the catalogue when they are asked
// for, in its order (the order of recording): one heading per day (item data
// -10), then one line per log ("\t" start time "-" end time, item data = the
// log's index in the catalogue). A day whose logs the clock's going back has
// parted has a heading over each part. Only the headings are kept, one per
// day; a log's line costs nothing until it is shown, so a list of a million
// logs costs little more than its catalogue.

#include "core/ProgramState.h"
#include "library/LogTextMaker.h"

#include <QAbstractListModel>

#include <map>
#include <string>
#include <vector>

namespace library {

constexpr int kHeadingItemData = -10;

class PlaybackListModel : public QAbstractListModel {
    Q_OBJECT
public:
    PlaybackListModel(const core::LogCatalogStore& catalog, QObject* parent = nullptr);

    // Shows the catalogue as it is now, or, when `shown` is false, no line.
    // Views see a reset.
    void show(bool shown);

    int rowCount(const QModelIndex& parent = {}) const override;
    // Qt::DisplayRole: the line's text; Qt::UserRole: its item data.
    QVariant data(const QModelIndex& index, int role) const override;

    // The item data of a line (-10 for headings), or -1 outside the list.
    // (Named apart from QAbstractItemModel::itemData, which it would hide.)
    int lineData(int row) const;
    // The line's text; empty outside the list.
    QString text(int row) const;

private:
    struct Heading {
        int firstEntry; // the catalogue index of its day's first log
        QString text;
    };
    // The heading at or before a row: its index in headings_.
    std::size_t headingAtOrBefore(int row) const;

    const core::LogCatalogStore& catalog_;
    std::vector<Heading> headings_;
    std::map<std::string, QString, std::less<>> datedHeadings_; // by date text
    int logs_ = 0;
    // Texts are made as they are asked for, in the locale of that moment: a
    // view asks only for the lines it shows.
    mutable LogTextMaker texts_{false};
};

} // namespace library
