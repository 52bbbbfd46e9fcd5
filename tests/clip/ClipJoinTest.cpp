// What a clip holds where logs meet: the frames of the range, joined without a
// step across logs, drives and midnight; silence of exact length where a log
// is missing or cannot give its audio; logs of another format converted.

#include "tests/clip/CounterArchive.h"

#include "archive/clip/ClipTime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace cliptest {
namespace {

namespace fs = std::filesystem;

// In frames, 441000, as writeLog takes its lengths and counters; the ranges are in microseconds.
constexpr std::int64_t kTenSeconds = 10 * kRate;

// The tests read a clip back and follow its counters: a frame lost, doubled or moved at a join
// shows as a step in them, and silence shows as 0.
class ClipJoin : public ::testing::Test {
protected:
    clip::ClipResult clipOf(std::int64_t fromUs, std::int64_t toUs)
    {
        // The archive is listed here, at the time of the call, so logs written, indexed or removed
        // before it are seen as they then are.
        const clip::ClipSources sources = archive_.sources();
        return clip::writeClip(clip::planClip(sources.logs, fromUs, toUs), {clip::OutputFormat::Wav, out_});
    }

    // Three logs of ten seconds from 14:30:00, one chain, the counter running on.
    std::vector<std::string> writeChain(bool indexed, std::int64_t originUs)
    {
        std::vector<std::string> paths;
        for (int i = 0; i < 3; ++i) {
            paths.push_back(archive_.writeLog('C', "2027-01-02 14:30:" + std::to_string(i) + "0", kTenSeconds,
                                              i * kTenSeconds));
            // With an index, each log is given its first frame in the chain and the one origin
            // they share, which is exact to the microsecond. Without it only the file names tell
            // the time, in whole seconds.
            if (indexed)
                archive_.indexLog(paths.back(), 'C', 7, i * kTenSeconds, originUs);
        }
        return paths;
    }

    CounterArchive archive_;
    // Made from archive_, which therefore has to be declared before it: members are initialised in
    // the order of their declaration.
    std::string out_ = (archive_.root() / "out/clip.wav").string();
};

struct ChainCase {
    const char* name;
    bool indexed;
    // With 123 the index and the names disagree. Going by the names, the range would begin 5000133
    // us into the logs, at frame 220506 instead of 220501, so the test can tell which of the two
    // was used.
    std::int64_t originOffsetUs; // the chain's frame 0 after 14:30:00
};

class ChainedLogs : public ClipJoin, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(ChainedLogs, holdTheRangesFramesWithoutAStep)
{
    const std::int64_t origin = utcUs("2027-01-02 14:30:00") + GetParam().originOffsetUs;
    writeChain(GetParam().indexed, origin);
    // 10 us after the 5th second: its frame (220500) is before the range.
    const clip::ClipResult result = clipOf(origin + 5'000'010, origin + 25'000'010);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.gaps.empty());
    const ClipAudio audio = readClip(out_);
    EXPECT_EQ(audio.format, (clip::ClipFormat{kRate, 16, 2}));
    ASSERT_EQ(audio.frames(), 2 * kTenSeconds);
    // The first frame at or after the range's start: 5.00001 s * 44100 is 220500.4, rounded up.
    EXPECT_EQ(audio.counter(0), 220501u);
    // firstCounterStep gives the first frame whose counter does not run on from the expected
    // value, or the end of the stretch when there is none. Getting the end back therefore means no
    // step.
    EXPECT_EQ(firstCounterStep(audio, 0, audio.frames(), 220501), audio.frames());
}

INSTANTIATE_TEST_SUITE_P(Clip, ChainedLogs,
                         ::testing::Values(ChainCase{"indexedChain", true, 123},
                                           ChainCase{"namesOnly", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClipJoin, aRangeAcrossDrivesAndMidnightHoldsBothLogsJoined)
{
    const std::int64_t origin = utcUs("2027-01-01 23:59:50") + 417;
    // Both logs have the same chain number and origin, and the second begins at frame 441000. This
    // makes them one chain, though the drive and the date change between them.
    archive_.indexLog(archive_.writeLog('C', "2027-01-01 23:59:50", kTenSeconds, 0), 'C', 3, 0, origin);
    archive_.indexLog(archive_.writeLog('D', "2027-01-02 00:00:00", kTenSeconds, kTenSeconds), 'D', 3, kTenSeconds,
                      origin);
    const clip::ClipResult result = clipOf(utcUs("2027-01-01 23:59:55"), utcUs("2027-01-02 00:00:05"));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.gaps.empty());
    const ClipAudio audio = readClip(out_);
    ASSERT_EQ(audio.frames(), kTenSeconds);
    const std::uint32_t first = audio.counter(0);
    // The first frame at or after 23:59:55, the chain's origin 417 us after 23:59:50.
    EXPECT_EQ(first, static_cast<std::uint32_t>((5'000'000LL - 417) * kRate / 1'000'000 + 1));
    EXPECT_EQ(firstCounterStep(audio, 0, audio.frames(), first), audio.frames());
}

TEST_F(ClipJoin, aMissingLogIsSilenceOfItsExactLengthAndOneGap)
{
    const std::int64_t origin = utcUs("2027-01-02 14:30:00");
    const std::vector<std::string> logs = writeChain(true, origin);
    // The log is removed after it was indexed: its entry in the index must not pass for audio.
    fs::remove(logs[1]);
    // These ends fall on whole frames, and a frame exactly at the start belongs to the clip: 5 s
    // is frame 220500.
    const clip::ClipResult result = clipOf(origin + 5'000'000, origin + 25'000'000);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.gaps.size(), 1u);
    EXPECT_EQ(clip::clipTimeText(result.gaps[0].fromUs, true), "2027-01-02 14:30:10.000");
    EXPECT_EQ(clip::clipTimeText(result.gaps[0].toUs, true), "2027-01-02 14:30:20.000");
    EXPECT_EQ(result.gaps[0].why, "no log");
    const ClipAudio audio = readClip(out_);
    ASSERT_EQ(audio.frames(), 2 * kTenSeconds);
    // The clip begins in the middle of the first log, so 220500 of its frames come from there
    // before the gap.
    const std::int64_t half = kTenSeconds / 2;
    EXPECT_EQ(firstCounterStep(audio, 0, half, 220500), half);
    // An ASSERT, to stop at the first wrong frame instead of reporting up to 441000 of them.
    for (std::int64_t k = half; k < half + kTenSeconds; ++k)
        ASSERT_EQ(audio.counter(k), 0u) << "frame " << k;
    // Clip frame 661500 has to be chain frame 882000, the third log's first. A gap one frame too
    // long or too short would shift everything after it.
    EXPECT_EQ(firstCounterStep(audio, half + kTenSeconds, audio.frames(), 2 * kTenSeconds), audio.frames());
}

struct FormatCase {
    const char* name;
    LogAudio first;   // the first log's; the second is 44100/16/2
    int tolerance;    // of its samples, as 16 bits: 0 where no rate is converted
};

// The first log holds one constant level instead of a counter, since resampling would not keep a
// counter's values. 8-bit WAV samples are unsigned around 128, so 200 becomes (200 - 128) * 256 =
// 18432.
class ChangedFormat : public ClipJoin, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ChangedFormat, isConvertedToTheHighestToItsExactLength)
{
    const FormatCase& c = GetParam();
    // 200 in an 8-bit log's bytes, 18432 as 16 bits.
    archive_.writeLog('C', "2027-01-02 14:30:00", 10 * c.first.samplesPerSec, 0, c.first, 18432);
    archive_.writeLog('C', "2027-01-02 14:30:10", kTenSeconds, 0);
    const clip::ClipResult result = clipOf(utcUs("2027-01-02 14:30:05"), utcUs("2027-01-02 14:30:15"));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.gaps.empty());
    const ClipAudio audio = readClip(out_);
    // The rate, the sample size and the channels are all those of the second log, the higher in
    // each case.
    EXPECT_EQ(audio.format, (clip::ClipFormat{kRate, 16, 2}));
    ASSERT_EQ(audio.frames(), kTenSeconds);
    const std::int64_t half = kTenSeconds / 2;
    // Frames 1000, 110250 and 219500 are the start, middle and end of the converted half, kept
    // 1000 frames away from its edges, where a resampling filter may not have settled.
    for (const std::int64_t k : {std::int64_t{1000}, half / 2, half - 1000})
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_NEAR(audio.samples[static_cast<std::size_t>(2 * k + channel)] >> 16, 18432, c.tolerance)
                << "frame " << k;
    // The second log's counter begins at 0 exactly in the middle. One frame too many or too few
    // from the conversion would show here.
    EXPECT_EQ(audio.counter(half), 0u);
    EXPECT_EQ(firstCounterStep(audio, half, audio.frames(), 0), audio.frames());
}

// Going from 8 to 16 bits at the same rate is exact, so its tolerance is 0; only the resampled log
// may be off, by 2.
INSTANTIATE_TEST_SUITE_P(Clip, ChangedFormat,
                         ::testing::Values(FormatCase{"from8000Hz8BitMono", {8000, 8, 1}, 2},
                                           FormatCase{"from8BitMonoAtTheSameRate", {kRate, 8, 1}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DrivesCase {
    const char* name;
    std::vector<std::string> goodDrives;
    std::vector<std::string> logDrives; // of the logs found, in order
};

class SelectedDrives : public ClipJoin, public ::testing::WithParamInterface<DrivesCase> {};

TEST_P(SelectedDrives, giveTheLogsAsTheProgramListsThem)
{
    archive_.writeLog('C', "2027-01-02 14:30:00", kRate, 0);
    archive_.writeLog('D', "2027-01-02 14:30:01", kRate, kRate);
    // The selection has to come before sources(), which lists the logs by it.
    archive_.selectDrives(GetParam().goodDrives);
    std::vector<std::string> found;
    for (const archive::IndexedLog& log : archive_.sources().logs)
        found.push_back(log.drive);
    // The order counts as well as the drives: C's log is a second earlier than D's.
    EXPECT_EQ(found, GetParam().logDrives);
}

// The machine's first drive is C:, the first the drive map gives.
INSTANTIATE_TEST_SUITE_P(Clip, SelectedDrives,
                         ::testing::Values(DrivesCase{"bothDrives", {"C:", "D:"}, {"C:", "D:"}},
                                           DrivesCase{"oneDrive", {"D:"}, {"D:"}},
                                           DrivesCase{"anEmptyFirstEntryIsTheMachinesFirstDrive", {"", "D:"}, {"C:"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first two are done before the logs are listed, so the plan can already allow for them. The
// third comes between plan and writing, so only the writing can find it.
enum class Damage { HeaderSaysMore, CutInItsHeader, CutAfterListing };

struct DamageCase {
    const char* name;
    Damage damage;
    std::int64_t audioKept;     // frames of the middle log the clip still has
    const char* why;
};

class DamagedLog : public ClipJoin, public ::testing::WithParamInterface<DamageCase> {};

// The byte offset of a WAV's "data" size field.
std::streamoff dataSizeAt(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The chunk is searched for by its name, as its place depends on the chunks before it. Its
    // size field comes right after the four letters, hence the 4 added.
    std::string head(256, '\0');
    in.read(head.data(), 256);
    return static_cast<std::streamoff>(head.find("data")) + 4;
}

TEST_P(DamagedLog, givesAReportedGapAndTheRestOfTheClip)
{
    const DamageCase& c = GetParam();
    const std::int64_t origin = utcUs("2027-01-02 14:30:00");
    std::vector<std::string> logs;
    for (int i = 0; i < 3; ++i) {
        // Only the middle log is written with half its audio; its header is then changed to claim
        // the whole.
        const bool shortOne = i == 1 && c.damage == Damage::HeaderSaysMore;
        logs.push_back(archive_.writeLog('C', "2027-01-02 14:30:" + std::to_string(i) + "0",
                                         shortOne ? kTenSeconds / 2 : kTenSeconds, i * kTenSeconds));
    }
    // Found while the header is still whole: a file cut to 30 bytes no longer has this field.
    const std::streamoff sizeAt = dataSizeAt(logs[1]);
    if (c.damage == Damage::HeaderSaysMore) {
        // Opening for both in and out keeps the file's contents; out alone would empty it.
        std::fstream file(logs[1], std::ios::binary | std::ios::in | std::ios::out);
        // In bytes, as the field counts: 441000 frames of 4 bytes are 1764000, twice what the file
        // holds.
        const std::uint32_t claimed = kTenSeconds * 4;
        file.seekp(sizeAt);
        file.write(reinterpret_cast<const char*>(&claimed), 4);
    }
    if (c.damage == Damage::CutInItsHeader)
        fs::resize_file(logs[1], 30);
    const clip::ClipSources sources = archive_.sources();
    const clip::ClipPlan plan = clip::planClip(sources.logs, origin + 5'000'000, origin + 25'000'000);
    // Keeps the header up to and including the size field, then 220500 frames, 5 s of audio. The
    // header still claims 10 s.
    if (c.damage == Damage::CutAfterListing)
        fs::resize_file(logs[1], static_cast<std::uintmax_t>(sizeAt + 4 + kTenSeconds / 2 * 4));
    const clip::ClipResult result = clip::writeClip(plan, {clip::OutputFormat::Wav, out_});

    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.gaps.size(), 1u);
    EXPECT_NE(result.gaps[0].why.find(c.why), std::string::npos) << result.gaps[0].why;
    // In clip frames: 220500 from the first log, then what is left of the middle one. With half of
    // it kept the gap begins at 441000, with nothing kept at 220500.
    const std::int64_t gapFrom = kTenSeconds / 2 + c.audioKept;
    // Frame 441000 is 10 s into the clip, so that gap begins at 14:30:15.
    EXPECT_EQ(result.gaps[0].fromUs, origin + 5'000'000 + gapFrom * 1'000'000 / kRate);
    // Whatever the damage, the gap ends where the third log begins, not where the damaged audio
    // would.
    EXPECT_EQ(result.gaps[0].toUs, origin + 20'000'000);
    const ClipAudio audio = readClip(out_);
    ASSERT_EQ(audio.frames(), 2 * kTenSeconds);
    EXPECT_EQ(firstCounterStep(audio, 0, gapFrom, kTenSeconds / 2), gapFrom);
    for (std::int64_t k = gapFrom; k < kTenSeconds * 3 / 2; ++k)
        ASSERT_EQ(audio.counter(k), 0u) << "frame " << k;
    // The third log begins at clip frame 661500 with its own first counter, 882000, so the damage
    // before it has not moved it.
    EXPECT_EQ(firstCounterStep(audio, kTenSeconds * 3 / 2, audio.frames(), 2 * kTenSeconds), audio.frames());
}

// What is found while listing leaves the time without a log, hence "no log"; what is found while
// writing is put down to the log itself.
INSTANTIATE_TEST_SUITE_P(
    Clip, DamagedLog,
    ::testing::Values(DamageCase{"headerSaysMoreThanTheFileHolds", Damage::HeaderSaysMore, kTenSeconds / 2, "no log"},
                      DamageCase{"cutOffInItsHeader", Damage::CutInItsHeader, 0, "no log"},
                      DamageCase{"cutShortAfterItWasListed", Damage::CutAfterListing, kTenSeconds / 2,
                                 "shorter than its header says"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace cliptest
