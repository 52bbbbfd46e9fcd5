// The levels of a log's minutes against numbers known without our code: the
// EBU's calibration tone, and sox's own statistics of the same file.

#include "archive/LoudnessScan.h"
#include "tests/archive_writer/WriterFixture.h"

#include <unistd.h>

#include <cmath>
#include <regex>

namespace {

using archive::MinuteLevels;
using writertest::WriterTest;

class LoudnessScanTest : public WriterTest {};

// Scans as log 7, the id the minutes are later checked for. A failed scan is reported with its
// reason and gives an empty list, so callers check the size before they index into it.
std::vector<MinuteLevels> scanned(const std::string& path, std::int64_t firstFrameUs = 0)
{
    std::string problem;
    const auto minutes = archive::scanLoudness(path, 7, firstFrameUs, {}, &problem);
    EXPECT_TRUE(minutes.has_value()) << problem;
    return minutes.value_or(std::vector<MinuteLevels>{});
}

// The overall value of one line of `sox FILE -n stats` ("Pk lev dB", "RMS lev dB").
double soxStat(const std::string& path, const std::string& name)
{
    // sox writes its statistics to standard error, which commandOutput collects as well.
    const std::string output = writertest::commandOutput("sox " + writertest::quoted(path) + " -n stats");
    std::smatch found;
    // Takes the first number after the name. With several channels sox prints the overall column
    // before those of the channels.
    EXPECT_TRUE(std::regex_search(output, found, std::regex(name + " +(-?[0-9.]+)"))) << output;
    // NAN is near no number, so a missing value also fails the caller's comparison.
    return found.empty() ? NAN : std::stod(found[1]);
}

TEST_F(LoudnessScanTest, calibrationToneMeasuresMinus20LufsAndItsRms)
{
    // 997 Hz at -20 dBFS in both channels: -20 LUFS by EBU R128's own calibration.
    const std::string path = folder / "tone.wav";
    writertest::makeAudio(path, 10, 48000, 2, 16, "sine 997", 0.1);
    const std::vector<MinuteLevels> minutes = scanned(path);
    ASSERT_EQ(minutes.size(), 1u);
    ASSERT_TRUE(minutes[0].momentaryMaxLufs && minutes[0].shortTermMaxLufs && minutes[0].rmsDbfs);
    EXPECT_NEAR(*minutes[0].momentaryMaxLufs, -20.0, 0.1);
    EXPECT_NEAR(*minutes[0].shortTermMaxLufs, -20.0, 0.1);
    // A sine of amplitude 0.1 has an RMS of 0.1 / sqrt(2) = 0.0707, or -23.01 dBFS. Loudness sums
    // the power of both channels, which adds the 3.01 dB again and gives the -20 above.
    EXPECT_NEAR(*minutes[0].rmsDbfs, -23.01, 0.05);
}

// One signal for sox to make; the cases vary rate, channels, sample size and waveform together.
struct SoxCase {
    const char* name;
    int rate;
    int channels;
    int bits;
    const char* synth;
    double volume;
};
void PrintTo(const SoxCase& c, std::ostream* out) { *out << c.name; }

class PeakAndRmsAsSoxSees : public LoudnessScanTest, public ::testing::WithParamInterface<SoxCase> {};

TEST_P(PeakAndRmsAsSoxSees, peakAndRmsAgreeWithSoxStats)
{
    const SoxCase& c = GetParam();
    const std::string path = folder / "audio.wav";
    // Five seconds stay within one minute, so sox's figures for the whole file can be set against
    // that minute's.
    writertest::makeAudio(path, 5, c.rate, c.channels, c.bits, c.synth, c.volume);
    const std::vector<MinuteLevels> minutes = scanned(path);
    ASSERT_EQ(minutes.size(), 1u);
    ASSERT_TRUE(minutes[0].peakDbfs && minutes[0].rmsDbfs);
    // sox prints two decimals.
    EXPECT_NEAR(*minutes[0].peakDbfs, soxStat(path, "Pk lev dB"), 0.01);
    EXPECT_NEAR(*minutes[0].rmsDbfs, soxStat(path, "RMS lev dB"), 0.01);
}

INSTANTIATE_TEST_SUITE_P(Signals, PeakAndRmsAsSoxSees,
                         ::testing::Values(SoxCase{"StereoSine16Bit", 48000, 2, 16, "sine 997", 0.1},
                                           SoxCase{"MonoNoise24Bit", 44100, 1, 24, "whitenoise", 0.3},
                                           SoxCase{"FourChannelSquare8Bit", 8000, 4, 8, "square 440", 0.5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoudnessScanTest, twoAndAHalfMinutesAreThreeMinutesTheLastOfThirtySeconds)
{
    const std::string path = folder / "long.wav";
    writertest::makeAudio(path, 150, 8000, 1, 16);
    const std::vector<MinuteLevels> minutes = scanned(path, 1'000'000);
    ASSERT_EQ(minutes.size(), 3u);
    for (int minute = 0; minute < 3; ++minute) {
        EXPECT_EQ(minutes[minute].logId, 7);
        EXPECT_EQ(minutes[minute].minute, minute);
        // Minutes count from the log's first frame and not from the clock's full minutes: the
        // third begins at 1'000'000 + 120'000'000 us.
        EXPECT_EQ(minutes[minute].startUs, 1'000'000 + minute * 60'000'000LL);
        // 150 s at 8000 per second are 1'200'000 frames: 480000 twice, then 240000.
        EXPECT_EQ(minutes[minute].frames, minute < 2 ? 480000 : 240000);
        EXPECT_TRUE(minutes[minute].shortTermMaxLufs.has_value());
    }
}

TEST_F(LoudnessScanTest, digitalSilenceHasNoLevels)
{
    const std::string path = folder / "silence.wav";
    // Volume 0 makes every sample zero.
    writertest::makeAudio(path, 5, 8000, 2, 16, "sine 997", 0.0);
    const std::vector<MinuteLevels> minutes = scanned(path);
    ASSERT_EQ(minutes.size(), 1u);
    EXPECT_EQ(minutes[0].frames, 40000);
    // Zero has no finite value in decibels, so the levels are left empty, while the frames are
    // counted all the same.
    EXPECT_FALSE(minutes[0].peakDbfs || minutes[0].rmsDbfs || minutes[0].momentaryMaxLufs
                 || minutes[0].shortTermMaxLufs);
}

TEST_F(LoudnessScanTest, fileCutShortGivesTheMinutesOfWhatIsThere)
{
    // Its header still says 150 s; 70 s of audio are left.
    const std::string path = folder / "cut.wav";
    writertest::makeAudio(path, 150, 8000, 1, 16);
    // The audio is 150 s x 8000 x 2 bytes = 2'400'000 bytes at the end of the file; what precedes
    // it is the header, whatever its length.
    const auto dataStart = std::filesystem::file_size(path) - 150 * 8000 * 2;
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(dataStart + 70 * 8000 * 2)), 0);
    const std::vector<MinuteLevels> minutes = scanned(path);
    ASSERT_EQ(minutes.size(), 2u);
    // 70 s fill the first minute and leave 10 s, 80000 frames, for the second.
    EXPECT_EQ(minutes[1].frames, 80000);
}

TEST_F(LoudnessScanTest, fileThatIsNotAudioFailsWithItsReason)
{
    const std::string path = folder / "notes.wav";
    writertest::writeBytes(path, "these are the operator's notes, not audio\n");
    std::string problem;
    // Called directly, since scanned() would count the expected failure as the test's own.
    EXPECT_FALSE(archive::scanLoudness(path, 1, 0, {}, &problem));
    EXPECT_NE(problem.find("cannot be read as audio"), std::string::npos) << problem;
}

} // namespace
