#pragma once
// The playback list `lstPlayback`: one heading line per day (item data -10),
// then one indented line per log ("\t" start time "-" end time, item data = the
// log's index in the catalogue), in the order of recording. The last line, the
// log recorded last, is current and selected after a refresh. Multiple
// selection, extended mode, not sorted.
//
// The lines come from a model over the catalogue (PlaybackListModel) and the
// catalogue is followed between refreshes (LiveLogCatalog), so a refresh costs
// what changed, not what the archive holds. The view is a table of one column
// without headers or grid, which reads and behaves as a list: a list view lays
// out every line again at each change (some 35 ms for a million lines), where
// a table's lines of one height cost nothing to lay out.

#include "core/ProgramState.h"
#include "library/LiveLogCatalog.h"
#include "library/PlaybackListModel.h"
#include "platform/drives/DriveService.h"

#include <QItemSelectionModel>
#include <QTableView>

#include <vector>

namespace library {

class PlaybackList : public QTableView {
    Q_OBJECT
public:
    PlaybackList(core::ProgramState& state, drives::DriveService& drives, QWidget* parent = nullptr);

    // Brings the catalogue up to date and shows it; true when the list shows at
    // least one log, whose newest line is then current and the only one
    // selected. False: the list is empty.
    bool RefreshPlaybackList();

    int count() const { return model_.rowCount(); }
    // The item data of a line (-10 for headings), or -1 outside the list.
    int itemData(int row) const { return model_.lineData(row); }
    // The line's text ("" outside the list).
    QString text(int row) const { return model_.text(row); }

    int currentRow() const;
    // Makes a line current and selects it (SelectCurrent).
    void setCurrentRow(int row);
    void setCurrentRow(int row, QItemSelectionModel::SelectionFlags command);
    bool isSelected(int row) const;
    void setSelected(int row, bool selected);
    // The selected lines, in ascending order.
    std::vector<int> selectedRows() const;
    // Where a line is, in the viewport's coordinates.
    QRect lineRect(int row) const;

    // Pixels by which the tab that begins a log line indents its text. The
    // view's own tab stop (80 pixels) would leave too little room: a line with
    // two-digit hours would lose the end of its end time at the list's width.
    // The tab is shown as this indent; the line's text keeps it.
    int tabStop() const;

    LiveLogCatalog& catalogue() { return catalogue_; }
    const LiveLogCatalog& catalogue() const { return catalogue_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    // Every line is as high as a list's line in the view's font and style.
    void fitLineHeight();

    QModelIndex indexOf(int row) const { return model_.index(row, 0); }

    LiveLogCatalog catalogue_;
    PlaybackListModel model_;
};

} // namespace library
