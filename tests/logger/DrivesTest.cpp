// The drives, the selected drives and their space, and the choice of the
// drive for each log with auto-delete.

#include "core/SettingsKeys.h"
#include "logger/Availability.h"
#include "logger/DriveChoice.h"
#include "logger/DriveInventory.h"
#include "platform/debug/DebugOutput.h"
#include "tests/logger/LoggerFixture.h"
#include "tests/support/LocaleScope.h"

#include <map>

namespace {

using Drives = LoggerFixture;
using namespace logger;

TEST_F(Drives, onlyFixedAndNetworkDrivesAreEligibleAndAAndBAreNeverAsked)
{
    drives_.setDrive('A', {folderOf('A'), drives::DriveRemovable});
    drives_.setDrive('D', {folderOf('D'), drives::DriveCdRom});
    drives_.setDrive('F', {folderOf('F'), drives::DriveRemote});
    drives_.setDrive('G', {folderOf('G'), drives::DriveRamDisk});
    drives_.setDrive('H', {folderOf('H'), drives::DriveRemovable});
    EnumerateDrives(*ctx_);
    EXPECT_EQ(state_.allDrives, (std::vector<std::string>{"C:", "F:"}));
    EXPECT_EQ(drives_.typeQueries('A'), 0);
}

TEST_F(Drives, withoutASelectionTheFirstEligibleDriveIsSelectedAndStored)
{
    drives_.removeDrive('C');
    drives_.setDrive('E', {folderOf('E'), drives::DriveFixed});
    EnumerateDrives(*ctx_);
    state_.allDrives[0] = "d:"; // the list keeps the case the system gives
    LoadGoodDrives(*ctx_);
    EXPECT_EQ(state_.goodDrives, (std::vector<std::string>{"D:"}));
    EXPECT_EQ(store_.getAllSettings(core::keys::kGoodDrives), (settings::KeyValues{{"Drive0", "D:"}}));
    EXPECT_TRUE(std::filesystem::is_directory(logFolder('D')));

    // A section whose first value is empty counts as missing.
    store_.deleteSection(core::keys::kGoodDrives);
    store_.saveSetting(core::keys::kGoodDrives, "Drive0", "");
    store_.saveSetting(core::keys::kGoodDrives, "Drive1", "E:");
    LoadGoodDrives(*ctx_);
    EXPECT_EQ(store_.getAllSettings(core::keys::kGoodDrives), (settings::KeyValues{{"Drive0", "D:"}}));
}

TEST_F(Drives, aStoredSelectionIsTakenAsStoredWithItsFolders)
{
    store_.saveSetting(core::keys::kGoodDrives, "Drive0", "C:");
    store_.saveSetting(core::keys::kGoodDrives, "Drive1", "d:");
    store_.saveSetting(core::keys::kGoodDrives, "Drive2", "Q:"); // gone since it was chosen
    const int writes = store_.writes();
    std::filesystem::remove_all(logFolder('D'));
    debug::ScopedCapture debug;
    LoadGoodDrives(*ctx_);
    EXPECT_TRUE(std::filesystem::is_directory(logFolder('D')));
    EXPECT_EQ(state_.goodDrives, (std::vector<std::string>{"C:", "d:", "Q:"}));
    EXPECT_EQ(store_.writes(), writes);
    EXPECT_EQ(debug.lines(), std::vector<std::string>{"LoadGoodDrives: the log folder Q:\\Veldoran Log Data cannot be made\n"});

    RefreshDriveSpace(*ctx_);
    ASSERT_EQ(state_.driveSpaceTable.size(), 4u);
    EXPECT_EQ(state_.driveSpaceTable[1].drive, "D:");
    EXPECT_EQ(state_.driveSpaceTable[2].freeBytes, -1);
    EXPECT_EQ(state_.driveSpaceTable[2].totalBytes, -1);
    EXPECT_EQ(state_.driveSpaceTable[3].drive, "ALL");
    EXPECT_EQ(state_.driveSpaceTable[3].freeBytes, 2'000'000'000 - 1);
    EXPECT_EQ(state_.driveSpaceTable[3].totalBytes, 4'000'000'000 - 1);
}

TEST_F(Drives, drivesOnOneFileSystemCountItsSpaceOnceInAllAndInTheTimeAvailable)
{
    LocaleScope locale("en_US");
    struct Case {
        const char* name;
        std::map<char, std::uint64_t> volumes;
        std::int64_t allFree, allTotal;
        const char* timeAvailable; // at 176,400 bytes per second
    };
    const std::vector<Case> cases = {
        {"three file systems", {{'C', 1}, {'D', 2}, {'E', 3}}, 3'000'000'000, 6'000'000'000, "4h 43m"},
        {"C: and D: on one", {{'C', 1}, {'D', 1}, {'E', 3}}, 2'000'000'000, 4'000'000'000, "3h 09m"},
        {"all three on one", {{'C', 1}, {'D', 1}, {'E', 1}}, 1'000'000'000, 2'000'000'000, "1h 34m"},
    };
    drives_.setDrive('E', {folderOf('E'), drives::DriveFixed});
    state_.goodDrives = {"C:", "D:", "E:"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [letter, volume] : c.volumes)
            drives_.setVolume(letter, volume);
        RefreshDriveSpace(*ctx_);
        const auto& table = state_.driveSpaceTable;
        ASSERT_EQ(table.size(), 4u);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(table[i].freeBytes, 1'000'000'000) << "each drive shows its space";
        EXPECT_EQ(table[3].drive, "ALL");
        EXPECT_EQ(table[3].freeBytes, c.allFree);
        EXPECT_EQ(table[3].totalBytes, c.allTotal);
        EXPECT_DOUBLE_EQ(SecondsAvailableAt(state_, 176'400, 0), c.allFree / 176'400.0);
        EXPECT_EQ(FormatTimeAvailableAt(state_, 176'400, 0).toStdString(), c.timeAvailable);
    }
}

TEST_F(Drives, drivesOnOneFileSystemKeepItsReserveOnce)
{
    state_.autoDelete = 0;
    drives_.setDrive('E', {folderOf('E'), drives::DriveFixed});
    state_.goodDrives = {"C:", "D:", "E:"};
    drives_.setVolume('C', 1);
    drives_.setVolume('D', 1);
    // 10.4 MB free where 10 MB are kept: not enough for C: nor D:, whose free
    // space is one, counted for neither twice.
    drives_.setFreeBytes('C', 10'499'999);
    drives_.setFreeBytes('D', 10'499'999);
    drives_.setFreeBytes('E', 1'000);
    EXPECT_EQ(ChooseRecordDrive(*ctx_), "");
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].title, "NO MORE SPACE");
    drives_.setFreeBytes('E', 10'500'000);
    EXPECT_EQ(ChooseRecordDrive(*ctx_), "E:");
}

TEST_F(Drives, spaceIsSixtyFourBitAndTheSameWithOrWithoutTheBackslash)
{
    drives_.setSpace('C', drives::DiskSpace{6'000'000'000'000, 8'000'000'000'000});
    EXPECT_EQ(DriveFreeBytes(*ctx_, "C:"), 6'000'000'000'000);
    EXPECT_EQ(DriveFreeBytes(*ctx_, "C:\\"), 6'000'000'000'000);
    EXPECT_EQ(DriveTotalBytes(*ctx_, "C:"), 8'000'000'000'000);
    EXPECT_EQ(DriveFreeBytes(*ctx_, "Q:"), -1);
}

TEST_F(Drives, aDriveIsChosenFromReservePlusHalfAMegabyte)
{
    state_.goodDrives = {"C:", "D:"};
    drives_.setFreeBytes('C', 10'500'000);
    EXPECT_EQ(ChooseRecordDrive(*ctx_), "C:");
    drives_.setFreeBytes('C', 10'499'999);
    drives_.setFreeBytes('D', 500'000'000);
    EXPECT_EQ(ChooseRecordDrive(*ctx_), "D:");
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(Drives, withoutAutoDeleteNoRoomSaysNoMoreSpaceAndDeletesNothing)
{
    state_.autoDelete = 0;
    state_.goodDrives = {"C:", "D:"};
    drives_.setFreeBytes('C', 5'000'000);
    drives_.setFreeBytes('D', 1'000);
    makeLog('C', "960612143005  - 143502.wav");
    ASSERT_TRUE(rescanLogList());
    EXPECT_EQ(ChooseRecordDrive(*ctx_), "");
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].title, "NO MORE SPACE");
    EXPECT_EQ(boxes_[0].text, "You must delete some log files before recording more.");
    EXPECT_EQ(boxes_[0].icon, ui::MessageIcon::Stop);
    EXPECT_EQ(logFiles('C').size(), 1u);
}

TEST_F(Drives, autoDeleteRemovesTheOldestLogPassByPassUntilADriveHasRoom)
{
    state_.goodDrives = {"C:", "D:"};
    drives_.setFreeBytes('C', 1'000'000);
    drives_.setFreeBytes('D', 1'000'000);
    // Each deletion frees 6 MB on the drive it was on (the test plays the file
    // system; the logs are that large, so deleting them can make room).
    makeLog('D', "960612100000  - 101000.wav", 6'000'000);
    makeLog('C', "960612090000  - 091000.wav", 6'000'000);
    makeLog('C', "960612110000  - 111000.wav", 6'000'000);
    ASSERT_TRUE(rescanLogList());
    int passes = 0;
    onYield_ = [&] {
        for (char letter : {'C', 'D'}) {
            const auto free = DriveFreeBytes(*ctx_, std::string(1, letter) + ":");
            const std::size_t logs = logFiles(letter).size();
            const std::size_t expectedLogs = letter == 'C' ? 2 : 1;
            drives_.setFreeBytes(letter, 1'000'000 + (expectedLogs - logs) * 6'000'000);
            (void)free;
        }
        ++passes;
    };
    EXPECT_EQ(ChooseRecordDrive(*ctx_), "C:");
    // 09:00 on C: went first (C: then had 7 MB), then 10:00 on D: (7 MB), then
    // 11:00 on C: (13 MB: room).
    EXPECT_TRUE(logFiles('C').empty());
    EXPECT_TRUE(logFiles('D').empty());
    EXPECT_EQ(refreshes_, 1 + 3);
    EXPECT_EQ(loads_, (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(Drives, autoDeleteGoesOnPastAnOldestLogThatAnotherProgramDeleted)
{
    drives_.setFreeBytes('C', 1'000'000);
    makeLog('C', "960612090000  - 091000.wav", 6'000'000);
    makeLog('C', "960612100000  - 101000.wav", 6'000'000);
    makeLog('C', "960612110000  - 111000.wav", 6'000'000);
    ASSERT_TRUE(rescanLogList());
    // The oldest is deleted by hand after the list was made; its space is back.
    std::filesystem::remove(logFolder('C') / "960612090000  - 091000.wav");
    drives_.setFreeBytes('C', 7'000'000);
    onYield_ = [&] { drives_.setFreeBytes('C', 1'000'000 + (3 - logFiles('C').size()) * 6'000'000); };
    EXPECT_EQ(ChooseRecordDrive(*ctx_), "C:");
    EXPECT_EQ(logFiles('C'), std::vector<std::string>{"960612110000  - 111000.wav"});
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(Drives, autoDeleteStopsWhenNothingIsLeftToDelete)
{
    drives_.setFreeBytes('C', 1'000'000);
    // Large enough that deleting it could make room; the drive's free space
    // (set by the test) does not grow, so once it is gone nothing is left.
    makeLog('C', "960612090000  - 091000.wav", 10'000'000);
    makeLog('C', "short.wav"); // not a log: never deleted
    makeLog('C', "960612100000 .wav"); // still being recorded: never deleted
    ASSERT_TRUE(rescanLogList());
    EXPECT_EQ(ChooseRecordDrive(*ctx_), "");
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].title, "NO MORE SPACE");
    EXPECT_EQ(logFiles('C'), (std::vector<std::string>{"960612100000 .wav", "short.wav"}));
}

// The drive's free space is taken by other files: even with every finished
// log deleted no selected drive would reach Reserve x 1,000,000 + 500,000, so
// none is deleted; just below and at that mark, as the logs' real sizes give it.
struct RoomCase {
    const char* name;
    std::int64_t shortOfThreshold; // the free bytes the deletion lacks to reach it
    bool deletes;
};

void PrintTo(const RoomCase& c, std::ostream* os)
{
    *os << c.name;
}

class AutoDeleteRoom : public LoggerFixture, public testing::WithParamInterface<RoomCase> {};

TEST_P(AutoDeleteRoom, deletesOnlyWhenDeletingTheLogsCanMakeRoom)
{
    const RoomCase& c = GetParam();
    state_.goodDrives = {"C:", "D:"};
    makeLog('C', "960612090000  - 091000.wav", 1'000'000);
    makeLog('D', "960612100000  - 101000.wav", 1'000'000);
    makeLog('C', "960612110000  - 111000.wav", 1'000'000);
    ASSERT_TRUE(rescanLogList());
    loadSelectedLog(false);
    // Each log's space, as the file system gives it back once the log is gone.
    std::map<std::string, std::uint64_t> logBytes;
    std::uint64_t allLogs = 0;
    for (const auto& entry : state_.logCatalog)
        allLogs += logBytes[entry.path] = drives_.footprint(entry.path).value().bytes;
    // Every log lies on the one volume of the test's folders, so deleting all
    // of them would give C: their bytes.
    const std::int64_t freeC = 10'500'000 - static_cast<std::int64_t>(allLogs) - c.shortOfThreshold;
    drives_.setFreeBytes('C', static_cast<std::uint64_t>(freeC));
    drives_.setFreeBytes('D', 2'000'000);
    onYield_ = [&] {
        std::uint64_t freed = 0;
        for (const auto& [path, bytes] : logBytes)
            freed += drives_.fileExists(path) ? 0 : bytes;
        drives_.setFreeBytes('C', static_cast<std::uint64_t>(freeC) + freed);
    };
    const std::string drive = ChooseRecordDrive(*ctx_);
    if (c.deletes) {
        EXPECT_EQ(drive, "C:");
        EXPECT_TRUE(boxes_.empty());
        EXPECT_TRUE(logFiles('C').empty() && logFiles('D').empty()) << "all three were needed";
    } else {
        EXPECT_EQ(drive, "");
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].title, "NO MORE SPACE");
        EXPECT_EQ(logFiles('C'), (std::vector<std::string>{"960612090000  - 091000.wav", "960612110000  - 111000.wav"}));
        EXPECT_EQ(logFiles('D'), (std::vector<std::string>{"960612100000  - 101000.wav"}));
        EXPECT_EQ(refreshes_, 1) << "nothing deleted, nothing refreshed";
        EXPECT_EQ(playerCloses_, 0) << "the player keeps its log";
    }
}

const RoomCase kRoomCases[] = {
    {"FarShortDeletesNothing", 5'000'000, false},
    {"OneByteShortDeletesNothing", 1, false},
    {"ExactlyEnoughDeletesThemAll", 0, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, AutoDeleteRoom, testing::ValuesIn(kRoomCases),
                         [](const testing::TestParamInfo<RoomCase>& info) { return std::string(info.param.name); });

// The player holds the newest log open; deleting it while it is open would free
// nothing. The player is closed first, and the space that comes back is what
// the drive then reports.
TEST_F(Drives, autoDeleteReleasesTheLogThePlayerHoldsBeforeDeletingIt)
{
    makeLog('C', "960612090000  - 091000.wav", 1'000'000);
    ASSERT_TRUE(rescanLogList());
    loadSelectedLog(false);
    const std::string log = state_.logCatalog[0].path;
    ASSERT_EQ(playerHolds_, log);
    const std::uint64_t logBytes = drives_.footprint(log).value().bytes;
    drives_.setFreeBytes('C', 10'500'000 - logBytes);
    bool openWhenDeleted = false;
    onYield_ = [&] {
        // The file system: a deleted file's space comes back once nobody holds it.
        if (!drives_.fileExists(log)) {
            openWhenDeleted = openWhenDeleted || playerHolds_ == log;
            if (!openWhenDeleted)
                drives_.setFreeBytes('C', 10'500'000);
        }
    };
    EXPECT_EQ(ChooseRecordDrive(*ctx_), "C:");
    EXPECT_FALSE(openWhenDeleted) << "the log was deleted while the player held it";
    EXPECT_GE(playerCloses_, 1);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(logFiles('C').empty());
}

} // namespace
