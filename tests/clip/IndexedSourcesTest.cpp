// The logs of a range from the index alone, as the web archive finds them: for
// the logs the index knows, the clip the listed logs give, byte for byte; a
// file renamed over another row's path is taken with its own row, found by its
// identity; a file no longer the log its row describes is taken from its
// name and header; a file that is gone, is not audio or lies on a drive no
// longer selected is left out, as the listed logs leave it out.

#include "tests/clip/CounterArchive.h"

#include "archive/clip/ClipTime.h"
#include "tests/support/PrivateHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace cliptest {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kTenSeconds = 10 * kRate;

// "270102143000  - 143010.wav from 2027-01-02 14:30:10.000" for each log of
// the plan of the range, as it takes them.
std::vector<std::string> logsTaken(const clip::ClipSources& sources, std::int64_t fromUs, std::int64_t toUs)
{
    std::vector<std::string> taken;
    for (const archive::IndexedLog& log : clip::planClip(sources.logs, fromUs, toUs).logs)
        taken.push_back(log.name + " from " + clip::clipTimeText(log.firstFrameUs, true));
    return taken;
}

class IndexedSources : public ::testing::Test {
protected:
    // Three logs of ten seconds of one chain from 14:30:00, on C:, C: and D:.
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i) {
            logs_.push_back(archive_.writeLog(i == 2 ? 'D' : 'C', "2027-01-02 14:30:" + std::to_string(i) + "0",
                                              kTenSeconds, i * kTenSeconds));
            archive_.indexLog(logs_.back(), i == 2 ? 'D' : 'C', 7, i * kTenSeconds, origin_);
        }
    }

    std::string fileBytes(const clip::ClipSources& sources, const std::string& name)
    {
        const fs::path path = archive_.root() / "out" / name;
        const clip::ClipResult result =
            clip::writeClip(clip::planClip(sources.logs, from_, to_), {clip::OutputFormat::Wav, path.string()});
        EXPECT_TRUE(result.ok) << result.error;
        return testsupport::readFile(path);
    }

    CounterArchive archive_;
    std::vector<std::string> logs_;
    std::int64_t origin_ = utcUs("2027-01-02 14:30:00") + 123;
    std::int64_t from_ = origin_ + 5'000'010;
    std::int64_t to_ = origin_ + 25'000'010;
};

TEST_F(IndexedSources, giveTheClipOfTheListedLogsByteForByte)
{
    const clip::ClipSources indexed = archive_.indexedSources(from_, to_);
    EXPECT_TRUE(indexed.warnings.empty()) << indexed.warnings.front();
    const clip::ClipSources listed = archive_.sources(from_, to_);
    EXPECT_EQ(logsTaken(indexed, from_, to_), logsTaken(listed, from_, to_));
    EXPECT_EQ(logsTaken(indexed, from_, to_).size(), 3u);
    const std::string fromIndex = fileBytes(indexed, "indexed.wav");
    EXPECT_GT(fromIndex.size(), std::size_t(2 * kTenSeconds * 4));
    EXPECT_TRUE(fromIndex == fileBytes(listed, "listed.wav"));
}

enum class Change { RenamedOverAnotherRowsPath, ReplacedByAnotherFile, Gone, NotAudio, DriveDeselected };

struct ChangeCase {
    const char* name;
    Change change;
    std::vector<std::string> taken;
    bool asListed;       // the listed logs give the same, warnings and all
    const char* warning; // how the one warning begins ("": none)
};

void PrintTo(const ChangeCase& c, std::ostream* out)
{
    *out << c.name;
}

class ChangedLogFile : public IndexedSources, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangedLogFile, isFollowedByItsIdentityTakenFromItsHeaderOrLeftOut)
{
    const ChangeCase& c = GetParam();
    switch (c.change) {
    case Change::RenamedOverAnotherRowsPath:
        // The first log deleted behind the index's back, the second renamed to
        // its name: the file at the first row's path is the second's.
        fs::remove(logs_[0]);
        fs::rename(logs_[1], logs_[0]);
        break;
    case Change::ReplacedByAnotherFile: {
        const std::string other = archive_.writeLog('C', "2027-01-02 14:30:10", kTenSeconds / 2, 0);
        fs::rename(other, logs_[1]);
        break;
    }
    case Change::Gone:
        fs::remove(logs_[1]);
        break;
    case Change::NotAudio:
        std::ofstream(logs_[1], std::ios::binary | std::ios::trunc) << "no audio here";
        break;
    case Change::DriveDeselected:
        archive_.selectDrives({"c:"});
        break;
    }
    const std::int64_t from = utcUs("2027-01-02 14:30:00");
    const std::int64_t to = utcUs("2027-01-02 14:30:30");
    const clip::ClipSources indexed = archive_.indexedSources(from, to);
    EXPECT_EQ(logsTaken(indexed, from, to), c.taken);
    if (*c.warning) {
        ASSERT_EQ(indexed.warnings.size(), 1u);
        EXPECT_TRUE(indexed.warnings.front().starts_with(c.warning)) << indexed.warnings.front();
        EXPECT_TRUE(indexed.warnings.front().ends_with("; left out")) << indexed.warnings.front();
    } else {
        EXPECT_TRUE(indexed.warnings.empty()) << indexed.warnings.front();
    }
    if (c.asListed) {
        const clip::ClipSources listed = archive_.sources(from, to);
        EXPECT_EQ(logsTaken(listed, from, to), c.taken);
        EXPECT_EQ(indexed.warnings, listed.warnings);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clip, ChangedLogFile,
    ::testing::Values(ChangeCase{"renamedOverAnotherRowsPath",
                                 Change::RenamedOverAnotherRowsPath,
                                 {"270102143000  - 143010.wav from 2027-01-02 14:30:10.000",
                                  "270102143020  - 143030.wav from 2027-01-02 14:30:20.000"},
                                 true,
                                 ""},
                      // Its row no longer describes it: its time from its name.
                      ChangeCase{"rewrittenWithOtherFramesIsTakenFromItsNameAndHeader",
                                 Change::ReplacedByAnotherFile,
                                 {"270102143000  - 143010.wav from 2027-01-02 14:30:00.000",
                                  "270102143010  - 143020.wav from 2027-01-02 14:30:10.000",
                                  "270102143020  - 143030.wav from 2027-01-02 14:30:20.000"},
                                 true,
                                 ""},
                      ChangeCase{"gone",
                                 Change::Gone,
                                 {"270102143000  - 143010.wav from 2027-01-02 14:30:00.000",
                                  "270102143020  - 143030.wav from 2027-01-02 14:30:20.000"},
                                 true,
                                 ""},
                      ChangeCase{"notAudioIsLeftOutWithAWarning",
                                 Change::NotAudio,
                                 {"270102143000  - 143010.wav from 2027-01-02 14:30:00.000",
                                  "270102143020  - 143030.wav from 2027-01-02 14:30:20.000"},
                                 true,
                                 "C:\\Veldoran Log Data\\270102143010  - 143020.wav cannot be read as audio: "},
                      ChangeCase{"onADeselectedDriveIsLeftOut",
                                 Change::DriveDeselected,
                                 {"270102143000  - 143010.wav from 2027-01-02 14:30:00.000",
                                  "270102143010  - 143020.wav from 2027-01-02 14:30:10.000"},
                                 true,
                                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace cliptest
