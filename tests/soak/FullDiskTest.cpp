// A log that meets a full disk: another program fills the drive to the last
// byte while the logger records through the real capture control (fed by a
// fake sound card, so the audio given is known to the byte). The log ends
// whole: its header covers exactly the audio that reached the file, as
// libsndfile and the RIFF sizes say; at its end the logger goes on as the drive
// choice says (to the next drive; with auto-delete, deleting the oldest log
// where that makes room; else "NO MORE SPACE"); and no finished log loses a
// byte.
//
// The drives are tmpfs of 16 MiB each in a private mount namespace
// (tests/support/PrivateTmpfs.h); where none can be made the test skips.

#include "tests/soak/SoakRig.h"
#include "tests/support/PrivateTmpfs.h"

#include <gtest/gtest.h>

#include <map>

namespace {

namespace fs = std::filesystem;

constexpr const char* kInside = "VELDORAN_FULL_DISK_TMPFS";

enum class After { NextDrive, OldestDeleted, NoMoreSpace };

struct FullDiskCase {
    const char* name;
    int drives;
    bool autoDelete;
    // Bytes the other program gives back before the log ends, below the
    // reserve and margin (-1: it keeps the whole drive).
    std::int64_t givenBackBelowMark;
    After after;
};

const FullDiskCase kCases[] = {
    {"toTheNextDrive", 2, false, -1, After::NextDrive},
    {"autoDeleteTakesTheOldestLog", 1, true, 200'000, After::OldestDeleted},
    {"noRoomToBeMadeSaysNoMoreSpace", 1, true, -1, After::NoMoreSpace},
};

void PrintTo(const FullDiskCase& c, std::ostream* out)
{
    *out << c.name;
}

class FullDisk : public ::testing::TestWithParam<FullDiskCase> {};

// The finished logs of the catalogue, by path, with their checksums.
std::map<std::string, std::uint64_t> finishedLogs(soak::Rig& rig)
{
    std::map<std::string, std::uint64_t> logs;
    for (const core::LogEntry& log : rig.state().logCatalog)
        logs[log.path] = soak::checksum(rig.logFolder(static_cast<std::size_t>(log.drive[0] - 'C')) / log.name);
    return logs;
}

void meetAFullDisk(const fs::path& mount, const FullDiskCase& c)
{
    std::vector<fs::path> folders{mount / "C"};
    if (c.drives == 2)
        folders.push_back(mount / "D");
    ASSERT_TRUE(soak::mountDrives(folders, 16)) << "the drives could not be mounted";
    soak::Rig rig(folders, c.autoDelete);
    ASSERT_TRUE(rig.start());
    for (int log = 0; log < 3; ++log) {
        for (int ms : {15000, 15000, 15000, 15001})
            rig.record(ms);
    }
    ASSERT_EQ(rig.state().recordingDrive, "C:");
    const std::map<std::string, std::uint64_t> before = finishedLogs(rig);
    ASSERT_EQ(before.size(), 3u);
    const fs::path cut = rig.control().fileName();

    // A quarter of the log, then the disk is full for the rest of it.
    rig.record(15000);
    soak::fillToTheLastByte(folders[0], "another program's file.bin");
    ASSERT_LT(soak::freeBytes(folders[0]), 4096);
    rig.record(15000);
    if (c.givenBackBelowMark >= 0) {
        const fs::path filler = folders[0] / "another program's file.bin";
        const std::int64_t mark = soak::kReserveMb * 1'000'000LL + soak::kChoiceMargin;
        const std::int64_t keep = static_cast<std::int64_t>(fs::file_size(filler)) -
                                  (mark - c.givenBackBelowMark - soak::freeBytes(folders[0]));
        fs::resize_file(filler, static_cast<std::uintmax_t>(keep));
    }
    rig.record(15000);
    rig.record(15001); // past MaxTime: the log ends

    // The cut log: finished, its header covering what reached the file.
    ASSERT_FALSE(fs::exists(cut)) << "the log keeps its recording name";
    fs::path finished;
    for (const auto& entry : fs::directory_iterator(cut.parent_path()))
        if (entry.path().filename().string().starts_with(cut.filename().string().substr(0, 13)))
            finished = entry.path();
    ASSERT_FALSE(finished.empty()) << "the log that met the full disk is gone";
    const soak::WavCheck wav = soak::checkWav(finished);
    EXPECT_TRUE(wav.headerMatches()) << finished << " is " << wav.fileBytes << " bytes, its RIFF size " << wav.riffSize
                                     << ", data " << wav.dataSize << " from " << wav.dataOffset;
    EXPECT_EQ(wav.sndfileFrames, static_cast<std::int64_t>(wav.dataSize));
    EXPECT_GE(wav.dataSize, 120'000u) << "the audio from before the disk was full";
    // Of the quarter of the log when the disk was full, what the file's write
    // buffer held may still reach the file once the space is back.
    EXPECT_LE(wav.dataSize, 480'008u - 100'000u) << "the disk was full for a quarter of the log";

    // What the logger did next, and the logs finished before.
    std::map<std::string, std::uint64_t> expected = before;
    switch (c.after) {
    case After::NextDrive:
        EXPECT_TRUE(rig.control().recording());
        EXPECT_EQ(rig.state().recordingDrive, "D:");
        EXPECT_EQ(rig.boxes(), 0);
        break;
    case After::OldestDeleted:
        EXPECT_TRUE(rig.control().recording());
        EXPECT_EQ(rig.state().recordingDrive, "C:");
        EXPECT_EQ(rig.boxes(), 0);
        expected.erase(expected.begin());
        break;
    case After::NoMoreSpace:
        EXPECT_FALSE(rig.control().recording());
        EXPECT_EQ(rig.boxes(), 1) << "NO MORE SPACE";
        break;
    }
    std::map<std::string, std::uint64_t> after = finishedLogs(rig);
    after.erase(after.rbegin()->first); // the cut log
    EXPECT_EQ(after, expected) << "a finished log was changed or deleted";
    for (const auto& [path, sum] : after) {
        const fs::path file = rig.logFolder(static_cast<std::size_t>(path[0] - 'C')) / fs::path(path.substr(path.rfind('\\') + 1));
        EXPECT_TRUE(soak::checkWav(file).headerMatches()) << file;
    }
    rig.stop();
}

TEST_P(FullDisk, aLogThatMeetsAFullDiskEndsWholeAndTheLoggerGoesOnAsTheDriveChoiceSays)
{
    if (const char* mount = std::getenv(kInside)) {
        meetAFullDisk(mount, GetParam());
        return;
    }
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    testsupport::runInPrivateTmpfs(kInside, "1m", std::string(test->test_suite_name()) + '.' + test->name());
}

INSTANTIATE_TEST_SUITE_P(Cases, FullDisk, ::testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FullDiskCase>& info) { return std::string(info.param.name); });

} // namespace
