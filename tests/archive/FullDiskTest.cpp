// The index on a real small file system of the test's own (a private tmpfs):
// a write that does not fit fails, changes no row and leaves the index of use;
// a folder that cannot be written gives no index and a reason.

#include "archive/ArchiveIndex.h"
#include "tests/archive/SqliteShell.h"
#include "tests/support/PrivateTmpfs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using archive::ArchiveEvent;
using archive::ArchiveIndex;
using archive::IndexedLog;
using archive::LogEnding;
using archive::MinuteLevels;
using archivetest::SqliteShell;

// Each variable tells a test which of its two runs it is in: unset, the test hands its own name to
// runInPrivateTmpfs; set, it holds the folder of the mount and the test does its work there.
constexpr const char* kFullDisk = "VELDORAN_ARCHIVE_FULL_DISK";
constexpr const char* kReadOnly = "VELDORAN_ARCHIVE_READ_ONLY";
constexpr std::int64_t kT0 = 1'798'900'200'000'000; // 2027-01-02 14:30:00 UTC

// Minutes 0 to count - 1 of one log, 60,000,000 us apart, so minute 2 starts at kT0 + 120,000,000.
// The 2,646,000 frames are a whole minute at 44100 Hz.
std::vector<MinuteLevels> minutesOf(std::int64_t logId, int count)
{
    std::vector<MinuteLevels> minutes;
    for (int m = 0; m < count; ++m)
        minutes.push_back({logId, m, kT0 + m * 60'000'000LL, 2'646'000, -1.5, -21.0, -13.0, -16.5});
    return minutes;
}

std::vector<std::string> everyRow(const std::string& path)
{
    // A second connection reads the rows, so what is compared is what the file holds, not what the
    // index object believes.
    SqliteShell shell(path);
    std::vector<std::string> rows;
    for (const char* table : {"logs", "minutes", "events"})
        for (const std::string& row : shell.rows(std::string("SELECT * FROM ") + table))
            rows.push_back(row);
    return rows;
}

TEST(IndexOnASmallFileSystem, aWriteThatDoesNotFitChangesNoRowAndASmallerOneStillGoesIn)
{
    if (const char* mount = std::getenv(kFullDisk)) {
        const std::string path = std::string(mount) + "/archive.db";
        ArchiveIndex index(path, ArchiveIndex::Mode::Write);
        ASSERT_TRUE(index.isOpen()) << index.problem();
        IndexedLog log;
        log.drive = "C:";
        log.nativePath = "/srv/logs/C/270102143000  - 143100.wav";
        log.name = "270102143000  - 143100.wav";
        log.samplesPerSec = 44100;
        log.frames = 60 * 44100;
        log.ending = LogEnding::Stop;
        log.firstFrameUs = kT0;
        const std::int64_t id = index.addLog(log);
        // These three rows are what the failing replacement puts at risk: had it dropped them
        // before running out of room, the comparison with `before` would show it.
        ASSERT_TRUE(index.replaceMinutes(id, minutesOf(id, 3))) << index.problem();
        const std::vector<std::string> before = everyRow(path);

        // Ten years of minutes do not fit in 256 KiB.
        EXPECT_FALSE(index.replaceMinutes(id, minutesOf(id, 10 * 365 * 1440)));
        // A full disk has no Failure of its own; it is told by the word "full" in problem().
        EXPECT_EQ(index.failure(), ArchiveIndex::Failure::Other);
        EXPECT_NE(index.problem().find("full"), std::string::npos) << index.problem();
        EXPECT_EQ(everyRow(path), before);

        EXPECT_NE(index.addEvent({0, kT0, "log-finished", id, "C:", log.name, "stop", 0}), 0) << index.problem();
        EXPECT_EQ(index.minutes(id).size(), 3u);
        // Without this return the run inside the mount would go on to ask for another mount.
        return;
    }
    // The last argument is this test's own suite and name, and has to be changed along with them.
    testsupport::runInPrivateTmpfs(kFullDisk, "256k",
                                   "IndexOnASmallFileSystem.aWriteThatDoesNotFitChangesNoRowAndASmallerOneStillGoesIn");
}

TEST(IndexOnASmallFileSystem, aFolderThatCannotBeWrittenGivesNoIndexAndSaysWhy)
{
    if (const char* mount = std::getenv(kReadOnly)) {
        const std::string path = std::string(mount) + "/veldoran/archive.db";
        ArchiveIndex index(path, ArchiveIndex::Mode::Write);
        EXPECT_FALSE(index.isOpen());
        EXPECT_EQ(index.failure(), ArchiveIndex::Failure::Other);
        EXPECT_NE(index.problem().find(path), std::string::npos) << index.problem();
        // An index that did not open still takes calls and answers 0, which is no log's id.
        EXPECT_EQ(index.addLog(IndexedLog{}), 0);
        EXPECT_FALSE(std::filesystem::exists(path));
        return;
    }
    // The folder named last is the one the path above goes through; the two must agree.
    testsupport::runInPrivateTmpfs(kReadOnly, "128k",
                                   "IndexOnASmallFileSystem.aFolderThatCannotBeWrittenGivesNoIndexAndSaysWhy", "veldoran");
}

} // namespace
