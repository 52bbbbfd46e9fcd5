// The playback list's lines, from the catalogue.

#include "library/PlaybackListModel.h"

#include "library/LogName.h"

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
    beginResetModel();
    headings_.clear();
    logs_ = shown ? static_cast<int>(catalog_.size()) : 0;
    // A heading stands wherever the day's text changes. The logs of one dated
    // day share a date text and so a heading; a new text is made only where
    // the date text changes or the last one was not a date.
    std::string_view lastDate;
    bool lastDated = false;
    for (int k = 0; k < logs_; ++k) {
        const std::string_view name = catalog_.name(static_cast<std::size_t>(k));
        const std::string_view date = dateText(name);
        if (k > 0 && lastDated && date == lastDate)
            continue;
        const QString heading = texts_.heading(name);
        lastDate = date;
        lastDated = LogName::parse(name).date.isValid();
        const QStringView trimmed = trimBlanks(heading);
        // The first line is always a heading, even one that reads as empty.
        if (k == 0 || trimmed != headings_.back().text)
            headings_.push_back({k, trimmed.toString()});
    }
    endResetModel();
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

int PlaybackListModel::itemData(int row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    const std::size_t h = headingAtOrBefore(row);
    const int headingRow = headings_[h].firstEntry + static_cast<int>(h);
    return row == headingRow ? kHeadingItemData : headings_[h].firstEntry + (row - headingRow - 1);
}

QString PlaybackListModel::text(int row) const
{
    const int data = itemData(row);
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
        return itemData(index.row());
    return {};
}

} // namespace library
