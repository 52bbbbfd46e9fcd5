#include "library/PlaybackList.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyledItemDelegate>

#include <algorithm>

namespace library {
namespace {

// What a log line's tab is shown as: four blanks, about two digits wide.
const QString kLogLineIndent = QStringLiteral("    ");

// Shows the tab that begins a log line as the indent.
class LogLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        QString text = QStyledItemDelegate::displayText(value, locale);
        if (text.startsWith(u'\t'))
            text.replace(0, 1, kLogLineIndent);
        return text;
    }
};

} // namespace

PlaybackList::PlaybackList(core::ProgramState& state, drives::DriveService& drives, QWidget* parent)
    : QTableView(parent), catalogue_(state, drives), model_(state.logCatalog)
{
    setObjectName(QStringLiteral("lstPlayback"));
    setModel(&model_);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setItemDelegate(new LogLineDelegate(this));
    // A list: no headers, no grid, one line of text per row across the whole
    // width, and the Tab key moves the focus on rather than between cells.
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    fitLineHeight();
}

void PlaybackList::fitLineHeight()
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.text = QStringLiteral("0");
    option.features |= QStyleOptionViewItem::HasDisplay;
    const QSize line = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(std::max(1, line.height()));
}

void PlaybackList::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitLineHeight();
}

int PlaybackList::tabStop() const
{
    return QFontMetrics(font()).horizontalAdvance(kLogLineIndent);
}

bool PlaybackList::RefreshPlaybackList()
{
    const bool found = catalogue_.update();
    // The lines are replaced with painting off and the view's signals held;
    // the current line is set after, with both back on, so listeners see one
    // change to the final state.
    const bool wasUpdating = updatesEnabled();
    setUpdatesEnabled(false);
    const bool wereBlocked = blockSignals(true);
    model_.show(found);
    blockSignals(wereBlocked);
    setUpdatesEnabled(wasUpdating);
    if (!found)
        return false;
    const int last = count() - 1;
    setCurrentRow(last, QItemSelectionModel::ClearAndSelect);
    scrollTo(indexOf(last));
    return true;
}

int PlaybackList::currentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void PlaybackList::setCurrentRow(int row)
{
    // As a list of widget items does in its multiple selection modes.
    selectionModel()->setCurrentIndex(indexOf(row), QItemSelectionModel::SelectCurrent);
}

void PlaybackList::setCurrentRow(int row, QItemSelectionModel::SelectionFlags command)
{
    selectionModel()->setCurrentIndex(indexOf(row), command);
}

bool PlaybackList::isSelected(int row) const
{
    return selectionModel()->isRowSelected(row, QModelIndex());
}

void PlaybackList::setSelected(int row, bool selected)
{
    const QModelIndex index = indexOf(row);
    if (index.isValid())
        selectionModel()->select(index, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                            QItemSelectionModel::Rows);
}

std::vector<int> PlaybackList::selectedRows() const
{
    std::vector<int> rows;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QRect PlaybackList::lineRect(int row) const
{
    return visualRect(indexOf(row));
}

} // namespace library
