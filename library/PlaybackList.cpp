#include "library/PlaybackList.h"

#include "library/LogCatalog.h"
#include "library/LogTextMaker.h"

#include <QFontMetrics>
#include <QListWidgetItem>
#include <QStyledItemDelegate>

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

QListWidgetItem* newLine(const QString& text, int data)
{
    auto* item = new QListWidgetItem(text);
    item->setData(Qt::UserRole, data);
    return item;
}

} // namespace

PlaybackList::PlaybackList(core::ProgramState& state, drives::DriveService& drives, QWidget* parent)
    : QListWidget(parent), state_(state), drives_(drives)
{
    setObjectName(QStringLiteral("lstPlayback"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSortingEnabled(false);
    // Every line has the same height: the view then lays out 100,000 lines
    // without measuring each.
    setUniformItemSizes(true);
    setItemDelegate(new LogLineDelegate(this));
}

int PlaybackList::tabStop() const
{
    return QFontMetrics(font()).horizontalAdvance(kLogLineIndent);
}

bool PlaybackList::RefreshPlaybackList()
{
    clear();
    if (!BuildLogCatalog(state_, drives_))
        return false;

    // The list is filled with painting off and the widget's own signals held;
    // the current line is set after, with both back on, so listeners see one
    // change to the final state.
    const bool wasUpdating = updatesEnabled();
    setUpdatesEnabled(false);
    const bool wereBlocked = blockSignals(true);
    // The heading and times are those of LogDisplayName split at its tilde,
    // made in their two parts so the texts shared by many logs are made once.
    LogTextMaker texts;
    QString previousHeading;
    int lastLogRow = -1;
    const int logs = static_cast<int>(state_.logCatalog.size());
    for (int k = 0; k < logs; ++k) {
        const std::string& name = state_.logCatalog[static_cast<std::size_t>(k)].name;
        const QString heading = texts.heading(name);
        const QStringView trimmedHeading = trimBlanks(heading);
        // The first line is always a heading, even one that reads as empty.
        if (k == 0 || trimmedHeading != previousHeading) {
            previousHeading = trimmedHeading.toString();
            addItem(newLine(previousHeading, kHeadingItemData));
        }
        addItem(newLine(texts.logLine(name), k));
        lastLogRow = count() - 1;
    }
    blockSignals(wereBlocked);
    setUpdatesEnabled(wasUpdating);

    setCurrentRow(lastLogRow, QItemSelectionModel::ClearAndSelect);
    scrollToItem(item(lastLogRow));
    return true;
}

int PlaybackList::itemData(int row) const
{
    const QListWidgetItem* line = row >= 0 && row < count() ? item(row) : nullptr;
    return line ? line->data(Qt::UserRole).toInt() : -1;
}

} // namespace library
