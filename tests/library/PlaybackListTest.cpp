// The playback list as the operator sees it after a refresh: one heading per
// day, a tab-indented line per log carrying its catalogue index, the newest log
// current and selected; real files on two drives.

#include "library/catalog/LogCatalog.h"
#include "library/LogTextMaker.h"
#include "library/PlaybackList.h"
#include "tests/library/LogFolders.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using library::kHeadingItemData;
using library::PlaybackList;

namespace {

// One row as the tests compare it. The defaulted equality lets a whole list be checked with a
// single EXPECT_EQ on vectors.
struct Line {
    QString text;
    int data;
    bool operator==(const Line&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a row's text and number
// when a comparison fails, where it would otherwise dump the bytes of the struct.
void PrintTo(const Line& line, std::ostream* out) { *out << '"' << line.text.toStdString() << "\" " << line.data; }

// A Friday. The tests derive other starts from it with addSecs and addDays, so names and expected
// headings stay in step.
const QDateTime kMarch15(QDate(1996, 3, 15), QTime(14, 30, 0));

class PlaybackListTest : public ::testing::Test {
protected:
    // The state must name both drives before the first refresh; the letters match the ones
    // LogFolders maps to folders.
    PlaybackListTest() { state_.goodDrives = {"C:", "D:"}; }

    std::vector<Line> lines() const
    {
        std::vector<Line> out;
        for (int row = 0; row < list_.count(); ++row)
            out.push_back({list_.text(row), list_.itemData(row)});
        return out;
    }

    std::vector<int> selectedRows() const
    {
        std::vector<int> rows;
        for (int row = 0; row < list_.count(); ++row)
            if (list_.isSelected(row))
                rows.push_back(row);
        return rows;
    }

    // What must hold for any list a refresh made: a heading first, every
    // heading followed by a log line, log lines (and only they) beginning with a
    // tab and carrying the catalogue indexes in order, and the last line the
    // current and only selected one.
    void expectWellFormed() const
    {
        // A failed ASSERT leaves only this helper, not the test that called it. At least two rows
        // are needed, since the smallest list is one heading and one log line.
        ASSERT_GT(list_.count(), 1);
        EXPECT_EQ(list_.itemData(0), kHeadingItemData);
        int nextIndex = 0;
        for (int row = 0; row < list_.count(); ++row) {
            const QString text = list_.text(row);
            const int data = list_.itemData(row);
            if (data == kHeadingItemData) {
                ASSERT_FALSE(text.startsWith(u'\t')) << row;
                // Makes sure that row + 1 exists before the next check reads it; a heading in the
                // last row fails here.
                ASSERT_LT(row + 1, list_.count());
                ASSERT_NE(list_.itemData(row + 1), kHeadingItemData) << row;
            } else {
                ASSERT_TRUE(text.startsWith(u'\t')) << row;
                // The counter moves on log lines alone, so headings leave no gaps: rows heading,
                // log, heading, log carry the indexes 0 and 1.
                ASSERT_EQ(data, nextIndex++) << row;
            }
        }
        // After the loop nextIndex is the number of log lines, so equality means that no catalogue
        // entry lacks a line.
        EXPECT_EQ(static_cast<std::size_t>(nextIndex), state_.logCatalog.size());
        EXPECT_EQ(list_.currentRow(), list_.count() - 1);
        EXPECT_EQ(selectedRows(), std::vector<int>{list_.count() - 1});
    }

    // The order of these members matters: list_ is built from state_ and the drive service in
    // folders_, so both must be constructed before it and destroyed after it.
    LogFolders folders_;
    core::ProgramState state_;
    PlaybackList list_{state_, folders_.drives()};
};

TEST_F(PlaybackListTest, theListAllowsExtendedSelection)
{
    EXPECT_EQ(list_.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(list_.objectName(), QStringLiteral("lstPlayback"));
}

TEST_F(PlaybackListTest, theDayHeadingAndLogLineReadAsUnderUsEnglishSettings)
{
    // The default locale belongs to the whole process, and it is set here after the fixture has
    // built the list but before the refresh that makes the texts.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    folders_.addFile('C', "960315143000  - 150000.wav");

    ASSERT_TRUE(list_.RefreshPlaybackList());
    EXPECT_EQ(lines(), (std::vector<Line>{{"Friday, March 15, 1996", kHeadingItemData},
                                          {"\t2:30:00 PM-3:00:00 PM", 0}}));
}

TEST_F(PlaybackListTest, finishedLogsAreListedUnderTheirDayInOrder)
{
    // The files are added out of order and all get the same modification time, so the names alone
    // decide the order.
    folders_.addFile('C', "960316090000  - 091500.wav");
    folders_.addFile('C', "960315143000  - 150000.wav");
    folders_.addFile('C', "960316000000  - 010000.wav");
    folders_.addFile('C', "960315235500  - 000500.wav");
    folders_.addFile('C', "960315150000  - 153000.wav");

    ASSERT_TRUE(list_.RefreshPlaybackList());
    // The log from 11:55 PM to 12:05 AM stays under March 15, the day it started; the one starting
    // at midnight opens the heading for March 16.
    EXPECT_EQ(lines(), (std::vector<Line>{
                           {"Friday, March 15, 1996", kHeadingItemData},
                           {"\t2:30:00 PM-3:00:00 PM", 0},
                           {"\t3:00:00 PM-3:30:00 PM", 1},
                           {"\t11:55:00 PM-12:05:00 AM", 2},
                           {"Saturday, March 16, 1996", kHeadingItemData},
                           {"\t12:00:00 AM-1:00:00 AM", 3},
                           {"\t9:00:00 AM-9:15:00 AM", 4},
                       }));
    expectWellFormed();
    // Index 4 is the log added first, shown in row 6: the two headings take rows but no catalogue
    // entries.
    EXPECT_EQ(state_.logCatalog[4].name, "960316090000  - 091500.wav");
}

TEST_F(PlaybackListTest, logsOfOneDayOnTwoDrivesShareOneHeadingInterleavedByStart)
{
    // The log on D: starts at 15:00, between the 14:30 and 15:30 logs on C:, so a list built drive
    // by drive would fail here.
    folders_.addFile('D', "960315150000  - 153000.wav");
    folders_.addFile('C', "960315143000  - 150000.wav");
    folders_.addFile('C', "960315153000  - 160000.wav");
    folders_.addFile('D', "960316080000  - 083000.wav");

    ASSERT_TRUE(list_.RefreshPlaybackList());
    EXPECT_EQ(lines(), (std::vector<Line>{
                           {"Friday, March 15, 1996", kHeadingItemData},
                           {"\t2:30:00 PM-3:00:00 PM", 0},
                           {"\t3:00:00 PM-3:30:00 PM", 1},
                           {"\t3:30:00 PM-4:00:00 PM", 2},
                           {"Saturday, March 16, 1996", kHeadingItemData},
                           {"\t8:00:00 AM-8:30:00 AM", 3},
                       }));
    EXPECT_EQ(state_.logCatalog[0].drive, "C:");
    EXPECT_EQ(state_.logCatalog[1].drive, "D:");
    EXPECT_EQ(state_.logCatalog[2].drive, "C:");
    // The catalogue holds the path as the drive service names it, with drive letter and
    // backslashes, not the temporary folder behind it.
    EXPECT_EQ(state_.logCatalog[3].path, "D:\\Veldoran Log Data\\960316080000  - 083000.wav");
}

TEST_F(PlaybackListTest, aLogBeingRecordedIsListedOnlyOnceFinished)
{
    folders_.addFile('C', finishedLogName(kMarch15, QTime(15, 0, 0)));
    // 1800 seconds after 14:30 is 15:00, so this name is "960315150000 .wav", with no end time
    // yet.
    const std::string recording = recordingLogName(kMarch15.addSecs(1800));
    folders_.addFile('D', recording);

    ASSERT_TRUE(list_.RefreshPlaybackList());
    // One heading and one log line: the unfinished log on D: adds neither.
    EXPECT_EQ(list_.count(), 2);

    const std::string finished = finishedLogName(kMarch15.addSecs(1800), QTime(15, 45, 0));
    // The rename goes through the drive service, hence the D: path; the new name keeps the start
    // and adds the end, and the next refresh lists it.
    ASSERT_TRUE(folders_.drives().renameFile("D:\\Veldoran Log Data\\" + recording,
                                             "D:\\Veldoran Log Data\\" + finished));
    ASSERT_TRUE(list_.RefreshPlaybackList());
    EXPECT_EQ(lines(), (std::vector<Line>{{"Friday, March 15, 1996", kHeadingItemData},
                                          {"\t2:30:00 PM-3:00:00 PM", 0},
                                          {"\t3:00:00 PM-3:45:00 PM", 1}}));
    expectWellFormed();
}

TEST_F(PlaybackListTest, theNewestLogIsTheCurrentAndOnlySelectedLine)
{
    for (int k = 0; k < 5; ++k)
        folders_.addFile('C', finishedLogName(kMarch15.addDays(k), QTime(15, 0, 0)));
    ASSERT_TRUE(list_.RefreshPlaybackList());
    // Moves the selection and the current row away from the last line, so the next refresh has to
    // put both back.
    list_.selectAll();
    list_.setCurrentRow(3);

    // This start is March 17, 14:31, a day that already has a heading, and it is not the newest
    // log. Five headings and five logs make ten rows, and this one adds a single line: 11.
    folders_.addFile('D', finishedLogName(kMarch15.addDays(2).addSecs(60), QTime(15, 0, 0)));
    ASSERT_TRUE(list_.RefreshPlaybackList());
    EXPECT_EQ(list_.count(), 11);
    expectWellFormed();
}

TEST_F(PlaybackListTest, noLogLeavesTheListEmptyAndTheCatalogueAsItWas)
{
    const std::string name = finishedLogName(kMarch15, QTime(15, 0, 0));
    folders_.addFile('C', name);
    ASSERT_TRUE(list_.RefreshPlaybackList());

    // With the finished log gone and only an unfinished one left, the refresh finds nothing to
    // list.
    std::filesystem::remove(folders_.logFolder('C') / name);
    folders_.addFile('C', recordingLogName(kMarch15.addSecs(1800)));
    EXPECT_FALSE(list_.RefreshPlaybackList());
    EXPECT_EQ(list_.count(), 0);
    EXPECT_EQ(list_.currentRow(), -1);
    // The failed refresh clears the rows but not the catalogue, which still holds the entry for
    // the removed file.
    ASSERT_EQ(state_.logCatalog.size(), 1u);
    EXPECT_EQ(state_.logCatalog[0].name, name);
}

TEST_F(PlaybackListTest, oddNamesInTheLogFolderAreShownAsFarAsTheyCanBeRead)
{
    folders_.addFile('C', "960315143000  - 150000.wav");
    folders_.addFile('C', "x.wav");                                  // short
    // The two names of sevens lie on either side of the length limit: 24 characters are left out,
    // 25 are listed.
    folders_.addFile('C', std::string(20, '7') + ".wav");            // 24 characters
    folders_.addFile('C', std::string(21, '7') + ".wav");            // 25 characters
    folders_.addFile('C', "not a log at all, but long.wav");         // no digits
    folders_.addFile('C', "\xE9t\xE9 \xE9t\xE9, latin-1 and long.wav"); // not UTF-8
    folders_.addFile('C', "\t961315143000  - 150000.wav");          // a tab, then month 13
    folders_.addFile('C', "961315143000  - 150000.wav");            // month 13
    folders_.addFile('D', "960315~43000  - 150000.wav");            // a tilde
    // A folder whose name reads as a finished log must not be listed; it is missing from the
    // expected rows below.
    std::filesystem::create_directories(folders_.logFolder('C') / "960315160000  - 163000.wav");

    ASSERT_TRUE(list_.RefreshPlaybackList());
    expectWellFormed();
    // Stands for the tab and for each byte that is not UTF-8. A name without a valid date is its
    // own heading. Times wrap at 24 hours: the leading tab shifts the start to 514300, and
    // 51:43:00 less 48 hours is 3:43:00; 77:77:77 is 281897 seconds, which less three days leaves
    // 22697, or 6:18:17.
    const QString replacement(QChar::ReplacementCharacter);
    // In byte order: the tab first, then the sevens, the digits, letters and
    // the Latin-1 bytes.
    EXPECT_EQ(lines(), (std::vector<Line>{
                           {replacement + "961315143000  - 150000.wav", kHeadingItemData},
                           {"\t3:43:00 AM-3:00:00 PM", 0}, // 51:43:00 from the shifted name
                           {QString(21, u'7') + ".wav", kHeadingItemData},
                           {"\t6:18:17 AM-6:18:17 AM", 1}, // 77:77:77
                           {"Friday, March 15, 1996", kHeadingItemData},
                           {"\t2:30:00 PM-3:00:00 PM", 2},
                           {"\t12:30:00 AM-3:00:00 PM", 3},
                           {"961315143000  - 150000.wav", kHeadingItemData},
                           {"\t2:30:00 PM-3:00:00 PM", 4},
                           {"not a log at all, but long.wav", kHeadingItemData},
                           {"\t12:00:00 AM-12:00:00 AM", 5},
                           {replacement + "t" + replacement + " " + replacement + "t" + replacement +
                                ", latin-1 and long.wav",
                            kHeadingItemData},
                           {"\t12:00:00 AM-12:00:00 AM", 6},
                       }));
}

// The list is filled from heading and times made apart, with texts shared by
// logs of the same day or the same start; every line must still read as the
// log's display name split at its tilde.
TEST_F(PlaybackListTest, everyLineReadsAsTheDisplayNameSplitAtItsTilde)
{
    const std::vector<std::string> names = {
        "960315143000  - 150000.wav", "960315143000  - 151500.wav", // one start, two ends
        "960316143000  - 150000.wav", "960316143000  - 150000.WAV", // one start and end on two days
        "960317143000  - 143000.wav", "96031714300x  - 1430 x.wav", "961317143000  - 150000.wav",
        "9613171430 0  - 150000.wav", "990229000000  - 000000.wav", "990301000000  - 000000.wav",
        "000101235959  - 000000.wav",
    };
    // Alternates the drives, so the pairs that share a start or a day are split between C: and D:.
    for (std::size_t k = 0; k < names.size(); ++k)
        folders_.addFile(k % 2 ? 'D' : 'C', names[k]);

    ASSERT_TRUE(list_.RefreshPlaybackList());
    expectWellFormed();
    // Strips blanks only; any other white space stays and would show up as a difference.
    const auto blanksTrimmed = [](QString text) {
        while (text.startsWith(u' '))
            text.remove(0, 1);
        while (text.endsWith(u' '))
            text.chop(1);
        return text;
    };
    // Keeps the latest heading while the rows below it are checked, so a log listed under the
    // wrong day fails as well.
    QString heading;
    for (int row = 0; row < list_.count(); ++row) {
        if (list_.itemData(row) == kHeadingItemData) {
            heading = list_.text(row);
            continue;
        }
        const std::string& name = state_.logCatalog[static_cast<std::size_t>(list_.itemData(row))].name;
        const QString display = library::LogDisplayName(name);
        // None of the names holds a tilde, so the first one in the display name is the separator:
        // the heading's text before it, the times after it.
        const qsizetype tilde = display.indexOf(u'~');
        EXPECT_EQ(heading, blanksTrimmed(display.left(tilde))) << name;
        EXPECT_EQ(list_.text(row), u'\t' + blanksTrimmed(display.mid(tilde + 1))) << name;
    }
}

TEST_F(PlaybackListTest, outsideTheListThereIsNoItemData)
{
    // One log makes two rows, 0 and 1, so -1 and 2 are the nearest rows outside the list on either
    // side.
    folders_.addFile('C', finishedLogName(kMarch15, QTime(15, 0, 0)));
    ASSERT_TRUE(list_.RefreshPlaybackList());
    EXPECT_EQ(list_.itemData(-1), -1);
    EXPECT_EQ(list_.itemData(2), -1);
    EXPECT_EQ(list_.itemData(1), 0);
}

// More lines than a 16-bit index reaches, and more logs on one drive than a
// hundred thousand: every one is listed, so the oldest is the first entry
// wherever the folder's order puts it.
TEST_F(PlaybackListTest, everyLogOfABigArchiveIsListed)
{
    const QDateTime first(QDate(2024, 1, 1), QTime(0, 0, 0));
    // Quarter-hour logs, each ending where the next starts. At 96 a day they cover more than 1000
    // days, which the row count below relies on for its headings.
    for (int k = 0; k < 100'002; ++k) {
        const QDateTime start = first.addSecs(900 * k);
        folders_.addFile('C', finishedLogName(start, start.addSecs(900).time()));
    }
    // Starts at 00:07:30 on the first day, between the first two logs on C:, so it must not become
    // the first entry.
    folders_.addFile('D', finishedLogName(first.addSecs(450), QTime(0, 10, 0)));
    // The unfinished log is not counted; the finished one with the same start is the newest of
    // all. With the 100,002 logs on C: and the one above that makes 100,004.
    folders_.addFile('D', recordingLogName(first.addSecs(900 * 100'002)));
    folders_.addFile('D', finishedLogName(first.addSecs(900 * 100'002), QTime(0, 10, 0)));

    ASSERT_TRUE(list_.RefreshPlaybackList());
    EXPECT_EQ(state_.logCatalog.size(), 100'004u);
    EXPECT_GT(list_.count(), 100'004 + 1000);
    expectWellFormed();
    EXPECT_EQ(state_.logCatalog.front().name, finishedLogName(first, first.addSecs(900).time()));
    EXPECT_EQ(state_.logCatalog.back().drive, "D:");
    // The last index is one less than the size, and well above 65,535, so an index cut to 16 bits
    // would give another number.
    EXPECT_EQ(list_.itemData(list_.currentRow()), 100'003);
}

} // namespace
