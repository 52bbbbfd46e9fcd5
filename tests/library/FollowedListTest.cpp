// A list that follows its log folders between refreshes shows after every
// change exactly what a list built afresh shows: the same lines, item data,
// catalogue, current line and selection. The changes are those of a rollover
// and of the operator's deletion, which the list follows without reading its
// folders again, and those of another program, a folder removed, a drive
// deselected or mapped elsewhere, which it may read afresh for.

#include "library/PlaybackList.h"
#include "tests/library/LogFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using library::LiveLogCatalog;
using library::PlaybackList;
namespace fs = std::filesystem;

namespace {

const QDateTime kDay1(QDate(2026, 3, 14), QTime(23, 58, 0));

std::string logAt(int minute) { return finishedLogName(kDay1.addSecs(60 * minute), kDay1.addSecs(60 * minute + 59).time()); }

// What the operator sees, and what the logger reads, after a refresh.
struct Shown {
    bool found = false;
    std::vector<QString> texts;
    std::vector<int> data;
    std::vector<std::string> catalogue; // drive, path and name of each entry
    int current = -1;
    std::vector<int> selected;
    bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& shown, std::ostream* out)
{
    *out << (shown.found ? "found" : "none") << ", current " << shown.current << ", " << shown.texts.size() << " lines:";
    for (std::size_t k = 0; k < shown.texts.size(); ++k)
        *out << "\n  " << shown.texts[k].toStdString() << " [" << shown.data[k] << "]";
    for (const std::string& entry : shown.catalogue)
        *out << "\n  entry " << entry;
}

Shown refreshed(PlaybackList& list, const core::ProgramState& state)
{
    Shown shown;
    shown.found = list.RefreshPlaybackList();
    for (int row = 0; row < list.count(); ++row) {
        shown.texts.push_back(list.text(row));
        shown.data.push_back(list.itemData(row));
    }
    for (const core::LogEntry& entry : state.logCatalog)
        shown.catalogue.push_back(entry.drive + " | " + entry.path + " | " + entry.name);
    shown.current = list.currentRow();
    shown.selected = list.selectedRows();
    return shown;
}

class FollowedListTest : public ::testing::Test {
protected:
    FollowedListTest() { state_.goodDrives = {"C:", "D:"}; }

    // Refreshes the followed list and one built afresh from the same drives.
    void expectAsRebuilt(const char* step, bool followed)
    {
        SCOPED_TRACE(step);
        core::ProgramState fresh;
        fresh.goodDrives = state_.goodDrives;
        PlaybackList rebuilt(fresh, folders_.drives());
        const Shown expected = refreshed(rebuilt, fresh);
        const Shown got = refreshed(list_, state_);
        if (expected.found) {
            EXPECT_EQ(got, expected);
        } else {
            // No log: both lists are empty, and the catalogue is left as the
            // last refresh that found one left it.
            EXPECT_FALSE(got.found);
            EXPECT_TRUE(got.texts.empty());
            EXPECT_EQ(got.catalogue, lastFound_.catalogue);
        }
        if (got.found)
            lastFound_ = got;
        if (followed) {
            EXPECT_EQ(list_.catalogue().lastWay(), LiveLogCatalog::Way::Followed);
        }
    }

    fs::path logFile(char drive, const std::string& name) { return folders_.logFolder(drive) / name; }

    LogFolders folders_;
    core::ProgramState state_;
    PlaybackList list_{state_, folders_.drives()};
    Shown lastFound_;
};

TEST_F(FollowedListTest, theLoggersOwnStepsAreFollowedAndShowWhatARebuildShows)
{
    for (const int minute : {0, 1, 4})
        folders_.addFile('C', logAt(minute));
    folders_.addFile('D', logAt(3));
    expectAsRebuilt("first refresh", false);

    // A rollover: the log being recorded is finished under its final name, the
    // oldest log is deleted to make room, and the next log starts.
    folders_.addFile('D', recordingLogName(kDay1.addSecs(5 * 60)));
    fs::rename(logFile('D', recordingLogName(kDay1.addSecs(5 * 60))), logFile('D', logAt(5)));
    expectAsRebuilt("a log finished", true);
    fs::remove(logFile('C', logAt(0)));
    expectAsRebuilt("the oldest deleted", true);
    folders_.addFile('C', recordingLogName(kDay1.addSecs(6 * 60)));
    expectAsRebuilt("the next log begun", true);
    fs::rename(logFile('C', recordingLogName(kDay1.addSecs(6 * 60))), logFile('C', logAt(6)));
    expectAsRebuilt("the next log finished, on the next day", true);
    // Its time set before the others' (as a touch would), then after them (as
    // the recorder keeps a log after the last one when the clock went back).
    folders_.setModified('C', logAt(6), LogFolders::kSteadyClock - 1);
    expectAsRebuilt("a log's time set before the others'", true);
    folders_.setModified('C', logAt(6), LogFolders::kSteadyClock + 1);
    expectAsRebuilt("a log's time set after the others'", true);

    // The operator deletes every log of the first day.
    fs::remove(logFile('C', logAt(1)));
    expectAsRebuilt("an operator's deletion", true);

    // Every log deleted, then a new one finished.
    for (const auto& [drive, minute] : std::vector<std::pair<char, int>>{{'C', 4}, {'D', 3}, {'D', 5}, {'C', 6}})
        fs::remove(logFile(drive, logAt(minute)));
    expectAsRebuilt("no log left", true);
    folders_.addFile('D', logAt(9));
    expectAsRebuilt("a log after none", true);
}

TEST_F(FollowedListTest, changesByAnotherProgramShowWhatARebuildShows)
{
    for (const int minute : {10, 20, 30})
        folders_.addFile('C', logAt(minute));
    expectAsRebuilt("first refresh, with no log folder on D:", false);

    const fs::path elsewhere = folders_.driveFolder('C') / "elsewhere";
    fs::create_directories(elsewhere);
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"an older log added", [&] { folders_.addFile('C', logAt(5)); }},
        {"a log removed", [&] { fs::remove(logFile('C', logAt(20))); }},
        {"a log renamed to another log's name", [&] { fs::rename(logFile('C', logAt(10)), logFile('C', logAt(15))); }},
        {"a log renamed to a name that is not one",
         [&] { fs::rename(logFile('C', logAt(15)), logFile('C', "renamed.wav")); }},
        {"a log moved in from another folder",
         [&] {
             std::ofstream(elsewhere / logAt(40)).put('x');
             fs::rename(elsewhere / logAt(40), logFile('C', logAt(40)));
         }},
        {"a log replaced by a link to it",
         [&] {
             fs::rename(logFile('C', logAt(40)), elsewhere / logAt(40));
             fs::create_symlink(elsewhere / logAt(40), logFile('C', logAt(40)));
         }},
        {"a folder named as a log", [&] { fs::create_directory(logFile('C', logAt(50))); }},
        {"a log name in another case of .WAV", [&] { folders_.addFile('C', logAt(60).substr(0, 22) + ".WAV"); }},
        {"the log folder made on D:", [&] { folders_.addFile('D', logAt(25)); }},
        {"a log added on D:", [&] { folders_.addFile('D', logAt(26)); }},
        {"the log folder on C: removed", [&] { fs::remove_all(folders_.logFolder('C')); }},
        {"the log folder on C: made again", [&] { folders_.addFile('C', logAt(70)); }},
        {"D: deselected", [&] { state_.goodDrives = {"C:"}; }},
        {"D: selected again, before C:", [&] { state_.goodDrives = {"D:", "C:"}; }},
        {"one name on both drives", [&] { folders_.addFile('C', logAt(25)); }},
        {"C: mapped to another folder",
         [&] {
             folders_.drives().setDrive('C', {elsewhere});
             fs::create_directories(elsewhere / "Veldoran Log Data");
             std::ofstream(elsewhere / "Veldoran Log Data" / logAt(1)).put('x');
         }},
    };
    for (const auto& [what, change] : steps) {
        change();
        expectAsRebuilt(what, false);
    }
}

TEST_F(FollowedListTest, moreChangesThanCanBeFollowedAreReadAfresh)
{
    folders_.addFile('C', logAt(0));
    folders_.logFolder('D');
    expectAsRebuilt("first refresh", false);
    int queued = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
    if (queued > 200'000)
        GTEST_SKIP() << "the kernel queues " << queued << " changes: too many to overflow here";
    for (int minute = 1; minute <= queued + 1; ++minute)
        folders_.addFile(minute % 2 ? 'C' : 'D', logAt(minute));
    expectAsRebuilt("a folder filled by another program", false);
    EXPECT_EQ(list_.catalogue().lastWay(), LiveLogCatalog::Way::ReadAfresh);
    EXPECT_EQ(state_.logCatalog.size(), static_cast<std::size_t>(queued + 2));
    folders_.addFile('D', logAt(queued + 2));
    expectAsRebuilt("one more log after", true);
}

} // namespace
