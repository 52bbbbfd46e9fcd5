// Building the catalogue from real files in the drives' log folders.

#include "library/catalog/LogCatalog.h"
#include "tests/library/LogFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using library::BuildLogCatalog;

namespace {

// The tests place logs by adding seconds to this start. The largest offset in use is 3600 seconds,
// giving 15:30, so every log falls on one day.
const QDateTime kMarch15(QDate(1996, 3, 15), QTime(14, 30, 0));

// Keeps the catalogue's own order, so comparing the result with a list of names checks the order
// as well as the contents.
std::vector<std::string> namesOf(const core::LogCatalogStore& catalog)
{
    std::vector<std::string> names;
    for (const auto& entry : catalog)
        names.push_back(entry.name);
    return names;
}

// A new fixture is made for each test, so neither files nor catalogue entries carry over. Both
// drives start selected; a test that needs other drives sets goodDrives before it builds.
class LogCatalogTest : public ::testing::Test {
protected:
    LogCatalogTest() { state_.goodDrives = {"C:", "D:"}; }

    LogFolders folders_;
    core::ProgramState state_;
};

TEST_F(LogCatalogTest, finishedLogsAreCataloguedInNameOrderWithPathAndDrive)
{
    // The later log (15:00 to 15:30) is added before the earlier one (14:30 to 15:00), so a
    // catalogue left in the order of creation would fail.
    const std::string later = finishedLogName(kMarch15.addSecs(1800), QTime(15, 30, 0));
    const std::string earlier = finishedLogName(kMarch15, QTime(15, 0, 0));
    folders_.addFile('C', later);
    folders_.addFile('C', earlier);
    // A log still being recorded lies in the same folder, and the size of 2 below shows that it is
    // left out.
    folders_.addFile('C', recordingLogName(kMarch15.addSecs(3600)));

    ASSERT_TRUE(BuildLogCatalog(state_, folders_.drives()));
    ASSERT_EQ(state_.logCatalog.size(), 2u);
    EXPECT_EQ(state_.logCatalog[0].name, earlier);
    EXPECT_EQ(state_.logCatalog[0].path, "C:\\Veldoran Log Data\\" + earlier);
    EXPECT_EQ(state_.logCatalog[0].drive, "C:");
    EXPECT_EQ(state_.logCatalog[1].name, later);
}

TEST_F(LogCatalogTest, theDriveIsKeptAsSelectedInDriveAndPath)
{
    // The lower-case letter must still find the folder of drive D, while the entry repeats the
    // text exactly as selected instead of turning it into "D:".
    state_.goodDrives = {"d:"};
    const std::string name = finishedLogName(kMarch15, QTime(15, 0, 0));
    folders_.addFile('D', name);

    ASSERT_TRUE(BuildLogCatalog(state_, folders_.drives()));
    ASSERT_EQ(state_.logCatalog.size(), 1u);
    EXPECT_EQ(state_.logCatalog[0].drive, "d:");
    EXPECT_EQ(state_.logCatalog[0].path, "d:\\Veldoran Log Data\\" + name);
}

TEST_F(LogCatalogTest, logsOfTwoDrivesAreMergedByStartTime)
{
    std::vector<std::string> expected;
    // Starts run from 14:30 to 15:20 in steps of ten minutes, even k on C: and odd k on D:.
    // Listing one drive after the other would give 0, 2, 4, 1, 3, 5, so only a true merge matches
    // the expected order.
    for (int k = 0; k < 6; ++k) {
        const QDateTime start = kMarch15.addSecs(600 * k);
        expected.push_back(finishedLogName(start, start.addSecs(600).time()));
        folders_.addFile(k % 2 ? 'D' : 'C', expected.back());
    }

    ASSERT_TRUE(BuildLogCatalog(state_, folders_.drives()));
    EXPECT_EQ(namesOf(state_.logCatalog), expected);
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(state_.logCatalog[k].drive, k % 2 ? "D:" : "C:") << k;
}

TEST_F(LogCatalogTest, namesAreKeptWhenLongerThan24CharactersAfterTrimmingBlanks)
{
    // Twenty digits and ".wav" make 24 characters, the longest length that is still refused; one
    // more digit tips the name over the limit.
    const std::string twenty(20, '9');
    struct Case {
        std::string name;
        bool kept;
    };
    // Length is counted in characters after trimming: ten 'x', two accented letters, eight digits
    // and the suffix are 24, though they take 26 bytes. The literal in that row is split because a
    // hex escape takes in every hex digit that follows it, and would swallow the "12345678".
    const std::vector<Case> cases = {
        {twenty + ".wav", false},                        // 24
        {twenty + "1.wav", true},                        // 25
        {" " + twenty + ".wav", false},                  // 25 listed, 24 trimmed
        {"  " + twenty + "1.wav", true},                 // leading blanks stay in the name
        {"odd name, but long enough.wav", true},         // any long name is catalogued
        {std::string(10, 'x') + "\xC3\xA9\xC3\xA9" + "12345678.wav", false}, // 24 characters in 26 bytes
        {std::string(21, 'y') + "\xE9.wav", true},       // 26 bytes of another encoding
        {"960315143000  - 150000.WAV", true},            // the suffix in capitals
        {"960315143000  - 150000.wav.txt", false},       // not a .wav
        {"960315143000  - 150000", false},               // no suffix
    };
    for (const Case& c : cases)
        folders_.addFile('C', c.name);
    // A folder is not a log whatever its name.
    std::filesystem::create_directories(folders_.logFolder('C') / "960315150000  - 153000.wav");

    ASSERT_TRUE(BuildLogCatalog(state_, folders_.drives()));
    const std::vector<std::string> names = namesOf(state_.logCatalog);
    // The full name is looked up, leading blanks included, and a count of exactly 1 also rules out
    // a log listed twice.
    for (const Case& c : cases)
        EXPECT_EQ(std::count(names.begin(), names.end(), c.name), c.kept ? 1 : 0) << '"' << c.name << '"';
    // Five rows are kept, so the catalogue must hold five names. This catches what the loop above
    // cannot: an entry that is in no row, such as the folder with a log's name.
    EXPECT_EQ(std::count_if(cases.begin(), cases.end(), [](const Case& c) { return c.kept; }),
              static_cast<long>(names.size()));
}

// A character is a valid, shortest-form UTF-8 sequence; every byte of an
// invalid one counts as a character of its own.
TEST(CataloguedNameTest, eachByteOfAnInvalidSequenceCountsAsOneCharacter)
{
    struct Case {
        const char* what;
        std::string sequence;
        bool valid;
    };
    // The rows sit on both sides of the encoding's limits. E0 9F BF would stand for U+07FF, which
    // fits in two bytes, while E0 A0 80 is U+0800, the first character that needs three. Likewise
    // F4 8F BF BF is the last code point and F4 90 80 80 would be the one after it.
    const std::vector<Case> cases = {
        {"overlong two bytes", "\xC0\x80", false},
        {"overlong three bytes", "\xE0\x80\x80", false},
        {"overlong three bytes, highest", "\xE0\x9F\xBF", false},
        {"overlong four bytes", "\xF0\x80\x80\x80", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"U+0080", "\xC2\x80", true},
        {"U+0800", "\xE0\xA0\x80", true},
        {"U+D7FF", "\xED\x9F\xBF", true},
        {"U+10000", "\xF0\x90\x80\x80", true},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", true},
    };
    for (const Case& c : cases) {
        // 'x's, the sequence and ".wav": 25 characters with the sequence as
        // one, and 24 with one 'x' fewer, unless its bytes count one each.
        EXPECT_TRUE(library::IsCataloguedName(std::string(20, 'x') + c.sequence + ".wav")) << c.what;
        // With 19 'x' a valid sequence gives 19 + 1 + 4 = 24, which is refused. An invalid one of
        // two bytes gives 19 + 2 + 4 = 25, which is kept, hence the negated expectation.
        EXPECT_EQ(library::IsCataloguedName(std::string(19, 'x') + c.sequence + ".wav"), !c.valid) << c.what;
    }
}

// A name is catalogued only when its drive path stands for that very file: a
// backslash in a name would be read as a folder separator, and playing or
// deleting the log would reach a file in a subfolder.
TEST_F(LogCatalogTest, aNameThatADrivePathCannotCarryIsNotCatalogued)
{
    const std::string log = "960315143000  - 150000.wav";
    folders_.addFile('C', log);
    // Here the backslash is an ordinary character of a file name, so this file lies in the log
    // folder itself. Its drive path would be the same as that of the real file made in "sub"
    // below.
    folders_.addFile('C', "sub\\" + log);
    folders_.addFile('C', "960315150000\\ - 153000.wav");
    folders_.addFile('D', "..\\..\\960315160000  - 163000.wav");
    std::filesystem::create_directories(folders_.logFolder('C') / "sub");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // build. It bears the same name as the good log: a search that went into subfolders would list
    // that name twice.
    std::ofstream(folders_.logFolder('C') / "sub" / log) << "a file in a subfolder";

    ASSERT_TRUE(BuildLogCatalog(state_, folders_.drives()));
    EXPECT_EQ(namesOf(state_.logCatalog), std::vector<std::string>{log});
    // The way back is checked too: the entry's drive path, turned into a native path, must lead to
    // the file in the log folder of the entry's drive.
    for (const core::LogEntry& entry : state_.logCatalog)
        EXPECT_EQ(folders_.drives().nativePath(entry.path), folders_.logFolder(entry.drive[0]) / entry.name);
}

TEST_F(LogCatalogTest, findingNothingReturnsFalseAndKeepsTheCatalogue)
{
    struct Case {
        const char* what;
        std::vector<std::string> goodDrives;
        std::vector<std::string> namesOnC;
    };
    // Where a row is about the drives, C: may hold a perfectly good log, so that only the drive
    // list can be the reason for finding nothing. A bare "C" without its colon does not count as a
    // drive.
    const std::vector<Case> cases = {
        {"no drive selected", {}, {finishedLogName(kMarch15, QTime(15, 0, 0))}},
        {"no log folder", {"C:", "D:"}, {}},
        {"a drive that is not there", {"E:"}, {}},
        {"not a drive", {"", "C", "\\\\server\\share"}, {finishedLogName(kMarch15, QTime(15, 0, 0))}},
        {"only the log being recorded", {"C:"}, {recordingLogName(kMarch15)}},
        {"only short names", {"C:"}, {"a.wav", "960315143000.wav"}},
    };
    for (const Case& c : cases) {
        // Each row has folders and a state of its own, not the fixture's, so a log from an earlier
        // row cannot be found in a later one.
        LogFolders folders;
        for (const std::string& name : c.namesOnC)
            folders.addFile('C', name);
        core::ProgramState state;
        state.goodDrives = c.goodDrives;
        // This entry matches no file on the drive, so it is still there afterwards only if the
        // build left the catalogue alone.
        state.logCatalog = {{"earlier build", "C:\\Veldoran Log Data\\earlier build", "C:"}};

        EXPECT_FALSE(BuildLogCatalog(state, folders.drives())) << c.what;
        ASSERT_EQ(state.logCatalog.size(), 1u) << c.what;
        EXPECT_EQ(state.logCatalog[0].name, "earlier build") << c.what;
    }
}

TEST_F(LogCatalogTest, aMissingDriveContributesNothing)
{
    state_.goodDrives = {"C:", "E:", "D:"};
    folders_.addFile('C', finishedLogName(kMarch15, QTime(15, 0, 0)));
    folders_.addFile('D', finishedLogName(kMarch15.addSecs(1800), QTime(15, 30, 0)));
    folders_.drives().removeDrive('D');
    // D: now leads to a folder that was never made, while its log still lies in the old one. An
    // entry for D: would mean that the earlier mapping was used.
    folders_.drives().setDrive('D', {folders_.driveFolder('D') / "gone"});

    ASSERT_TRUE(BuildLogCatalog(state_, folders_.drives()));
    ASSERT_EQ(state_.logCatalog.size(), 1u);
    EXPECT_EQ(state_.logCatalog[0].drive, "C:");
}

TEST_F(LogCatalogTest, aNewBuildReplacesTheWholeCatalogue)
{
    const std::string first = finishedLogName(kMarch15, QTime(15, 0, 0));
    const std::string second = finishedLogName(kMarch15.addSecs(1800), QTime(15, 30, 0));
    folders_.addFile('C', first);
    folders_.addFile('D', second);
    ASSERT_TRUE(BuildLogCatalog(state_, folders_.drives()));
    ASSERT_EQ(state_.logCatalog.size(), 2u);

    // The log on D: must stay: with no log at all the build would return false and keep the old
    // catalogue. A build that appended would end with three entries here instead of one.
    std::filesystem::remove(folders_.logFolder('C') / first);
    ASSERT_TRUE(BuildLogCatalog(state_, folders_.drives()));
    EXPECT_EQ(namesOf(state_.logCatalog), std::vector<std::string>{second});
}

} // namespace
