// The playback list's lines as the operator reads them in the main window: at
// the program's own font (on a desktop with only the fonts a fresh install
// brings), the longest start-end text of a log line fits the list beside the
// tab's indent, with the vertical scroll bar shown.

#include "core/Formatting.h"
#include "library/PlaybackList.h"
#include "tests/support/program/AppFixture.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QLocale>
#include <QScrollBar>
#include <QTime>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

using PlaybackListLines = AppFixture;

// The time of day whose long time text is the widest at the font.
QTime widestTime(const QFontMetrics& metrics)
{
    QTime widest(0, 0);
    int widestAdvance = 0;
    for (int second = 0; second < 24 * 3600; ++second) {
        const QTime time = QTime(0, 0).addSecs(second);
        const int advance = metrics.horizontalAdvance(core::formatLongTime(time));
        if (advance > widestAdvance) {
            widest = time;
            widestAdvance = advance;
        }
    }
    return widest;
}

std::string hhnnss(const QTime& time) { return time.toString(QStringLiteral("HHmmss")).toStdString(); }

TEST_F(PlaybackListLines, theLongestLogLineOfTheLocaleIsShownInFull)
{
    const QLocale before;
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        auto window = makeWindow();
        window->show();
        library::PlaybackList& list = window->playbackList();
        const QFontMetrics metrics(list.font());
        const QTime widest = widestTime(metrics);
        // Enough logs on as many days that the list scrolls.
        for (int day = 10; day < 30; ++day)
            writeLog("9606" + std::to_string(day) + hhnnss(widest) + "  - " + hhnnss(widest) + ".wav", 0.01);
        window->load();
        runFor(50);
        ASSERT_TRUE(list.verticalScrollBar()->isVisible());

        // The widest log line, as measured from its text and as the list's
        // delegate sizes it with the item's margins.
        int textWidth = 0;
        int itemWidth = 0;
        QString widestLine;
        for (int row = 0; row < list.count(); ++row) {
            const QString text = list.text(row);
            if (!text.startsWith(u'\t'))
                continue;
            const int width = metrics.horizontalAdvance(text.mid(1)) + list.tabStop();
            if (width > textWidth) {
                textWidth = width;
                widestLine = text;
            }
            QStyleOptionViewItem option;
            option.initFrom(list.viewport());
            option.font = list.font();
            itemWidth = std::max(itemWidth, list.itemDelegate()->sizeHint(option, list.model()->index(row, 0)).width());
        }
        const int viewport = list.viewport()->width();
        const std::string what = widestLine.toStdString() + " in " + QFontInfo(list.font()).family().toStdString();
        EXPECT_GT(list.tabStop(), 0);
        EXPECT_LE(textWidth, viewport) << what;
        EXPECT_LE(itemWidth, viewport) << what << ", with the item's margins";
        window->close();
        window.reset();
        for (const std::string& name : logNames())
            std::filesystem::remove(logFolder() + "/" + name);
    }
    QLocale::setDefault(before);
}

} // namespace
