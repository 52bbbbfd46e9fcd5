// The playback list's lines, from the catalogue.

#include "library/PlaybackListModel.h"

#include "library/catalog/LogName.h"

#include <algorithm>
#include <string_view>

namespace library {
namespace {

QStringView trimBlanks(QStringView text)
{
    while (!text.isEmpty() && text.front() == u' ')
        text = text.sliced(1);
    while (!text.isEmpty() && text.back() == u' ')
        text.chop(1);
    return text;
}

// What a dated heading is made of: the first six characters of the part of the
// name before its first dot (as LogName reads the date).
std::string_view dateText(std::string_view name)
{
    return name.substr(0, std::min<std::size_t>(6, name.find('.')));
}

} // namespace

PlaybackListModel::PlaybackListModel(const core::LogCatalogStore& catalog, QObject* parent)
    : QAbstractListModel(parent), catalog_(catalog)
{
}

void PlaybackListModel::show(bool shown)
{
    std::vector<Heading> headings;
    const int logs = shown ? static_cast<int>(catalog_.size()) : 0;
    // A heading stands wherever the day's text changes in the order of
    // recording; after the clock was set back across midnight a day's heading
    // comes again, above the logs recorded since under its date. A dated
    // day's logs are those whose names begin with its six-character date
    // text, which stand together between two such changes: each stretch is
    // passed over in one search, so the headings cost what the days do, not
    // the logs.
    for (std::size_t k = 0; k < static_cast<std::size_t>(logs);) {
        const std::string_view name = catalog_.name(k);
        const std::string_view date = dateText(name);
        // A dated heading is kept by its date text (its words are not the
        // locale's): a refresh makes only the headings of new days.
        auto dated = datedHeadings_.find(date);
        if (dated == datedHeadings_.end() && date.size() == 6 && LogName::parse(name).date.isValid())
            dated = datedHeadings_.emplace(std::string(date), trimBlanks(texts_.heading(name)).toString()).first;
        const QString heading = dated != datedHeadings_.end() ? dated->second : trimBlanks(texts_.heading(name)).toString();
        // The first line is always a heading, even one that reads as empty.
        if (k == 0 || heading != headings.back().text)
            headings.push_back({static_cast<int>(k), heading});
        k = dated != datedHeadings_.end() ? catalog_.endOfPrefix(date, k) : k + 1;
    }

    // Views are told of the lines as lines added or removed at the end and
    // every line changed: a reset would have a view forget and measure again
    // all of its rows, which for a million lines costs more than the rest of
    // the refresh. (The list sets its current line and selection afresh.)
    const int before = rowCount();
    const int after = logs + static_cast<int>(headings.size());
    if (before == 0 || after == 0) {
        beginResetModel();
        headings_.swap(headings);
        logs_ = logs;
        endResetModel();
        return;
    }
    if (after > before)
        beginInsertRows({}, before, after - 1);
    else if (after < before)
        beginRemoveRows({}, after, before - 1);
    headings_.swap(headings);
    logs_ = logs;
    if (after > before)
        endInsertRows();
    else if (after < before)
        endRemoveRows();
    emit dataChanged(index(0), index(after - 1));
}

int PlaybackListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : logs_ + static_cast<int>(headings_.size());
}

std::size_t PlaybackListModel::headingAtOrBefore(int row) const
{
    // Heading h stands at row firstEntry + h, which grows with h.
    std::size_t low = 0;
    std::size_t high = headings_.size();
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        if (headings_[middle].firstEntry + static_cast<int>(middle) <= row)
            low = middle;
        else
            high = middle;
    }
    return low;
}

int PlaybackListModel::lineData(int row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    const std::size_t h = headingAtOrBefore(row);
    const int headingRow = headings_[h].firstEntry + static_cast<int>(h);
    return row == headingRow ? kHeadingItemData : headings_[h].firstEntry + (row - headingRow - 1);
}

QString PlaybackListModel::text(int row) const
{
    const int data = lineData(row);
    if (data == kHeadingItemData)
        return headings_[headingAtOrBefore(row)].text;
    if (data < 0)
        return {};
    return texts_.logLine(catalog_.name(static_cast<std::size_t>(data)));
}

QVariant PlaybackListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return text(index.row());
    if (role == Qt::UserRole)
        return lineData(index.row());
    return {};
}

} // namespace library
