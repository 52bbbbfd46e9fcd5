// What a reader of a clip's stream gets: from any byte, in reads small and
// large, the bytes of the clip's WAV file; a FLAC read once from its start that
// libsndfile decodes to the FLAC file's samples; nothing past the end; a log
// gone since the plan as silence and a gap, as in the file.

#include "tests/clip/CounterArchive.h"

#include "archive/clip/ClipStream.h"
#include "archive/clip/ClipTime.h"
#include "tests/support/PrivateHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace cliptest {
namespace {

namespace fs = std::filesystem;

// From the stream's position, in reads of `step` bytes, until `limit` bytes
// or its end; "<failed: ...>" when a read fails.
std::string readOn(clip::ClipStream& stream, std::int64_t step, std::int64_t limit = INT64_MAX)
{
    std::string bytes;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(step));
    // The default limit is never reached, so the loop then ends only at the stream's end or on a
    // failure.
    while (static_cast<std::int64_t>(bytes.size()) < limit) {
        // Never asks for more than is left up to the limit, so the stream stands exactly there
        // afterwards and a later call can go on from it.
        const std::int64_t got =
            stream.read(block.data(), std::min(step, limit - static_cast<std::int64_t>(bytes.size())));
        // A negative count is a failure and 0 the end. The failure is returned as text, so a
        // comparison with the expected bytes fails and shows the reason.
        if (got < 0)
            return "<failed: " + stream.error() + ">";
        if (got == 0)
            break;
        // Only the bytes received are taken, as a read may give fewer than asked for.
        bytes.append(reinterpret_cast<const char*>(block.data()), static_cast<std::size_t>(got));
    }
    return bytes;
}

// Each layout makes the stream get its bytes in another way: copied as they are, made as silence,
// widened to 16-bit stereo, resampled, or followed by a pad byte.
enum class Layout { RawChain, Gap, EightBitMono, TwoRates, OddSize };

struct StreamCase {
    const char* name;
    Layout layout;
};

// googletest finds this by the type's namespace, so it has to stay beside StreamCase. Without it a
// failure would print the struct's raw bytes.
void PrintTo(const StreamCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr LogAudio kEightBitMono{kRate, 8, 1, 257};
constexpr LogAudio kTelephone{8000, 8, 1, 263};

class StreamedClip : public ::testing::TestWithParam<StreamCase> {
protected:
    // Logs of about two seconds around 14:30:01, and the plan of a range
    // across them.
    clip::ClipPlan plan()
    {
        const std::int64_t origin = utcUs("2027-01-02 14:30:00");
        switch (GetParam().layout) {
        case Layout::RawChain:
            // Both logs are in the clip's own format and share an origin 123 us after the whole
            // second, so the range crosses from one file into the next without a conversion.
            for (int i = 0; i < 2; ++i)
                archive_.indexLog(archive_.writeLog('C', "2027-01-02 14:30:0" + std::to_string(i), kRate, i * kRate),
                                  'C', 7, i * kRate, origin + 123);
            break;
        case Layout::Gap:
            // 33075 frames are 0.75 s, which leaves the last quarter second before the next log,
            // 11025 frames, without audio.
            archive_.writeLog('C', "2027-01-02 14:30:00", kRate * 3 / 4, 0);
            archive_.writeLog('D', "2027-01-02 14:30:01", kRate, kRate);
            break;
        case Layout::EightBitMono:
        case Layout::TwoRates: {
            const LogAudio first = GetParam().layout == Layout::TwoRates ? kTelephone : kEightBitMono;
            archive_.writeLog('C', "2027-01-02 14:30:00", first.samplesPerSec, 0, first, 1000);
            // This log is 16-bit stereo at the full rate, so it sets the clip's format and the
            // first one has to be converted.
            archive_.writeLog('C', "2027-01-02 14:30:01", kRate, 0);
            break;
        }
        // The 8000 Hz mono log is alone here, so the clip keeps its format. The range runs from
        // frame 800 up to, but not including, 1601.
        case Layout::OddSize:
            archive_.writeLog('C', "2027-01-02 14:30:00", 2 * kTelephone.samplesPerSec, 0, kTelephone, 1000);
            // 801 frames of one byte: the audio's bytes are odd, a pad byte follows.
            return clip::planClip(archive_.sources().logs, origin + 100'000, origin + 200'125);
        }
        // The start is 10 us past the half second and falls between two frames: for a log timed by
        // its name, 0.50001 s * 44100 is 22050.4, so the clip begins at 22051.
        return clip::planClip(archive_.sources().logs, origin + 500'010, origin + 1'750'000);
    }

    // The plan's clip as writeClip writes it.
    std::string fileOf(const clip::ClipPlan& plan, clip::OutputFormat format, const std::string& name)
    {
        const fs::path path = archive_.root() / "out" / name;
        const clip::ClipResult result = clip::writeClip(plan, {format, path.string()});
        // An EXPECT, as googletest's ASSERTs can only be used in functions that return void.
        EXPECT_TRUE(result.ok) << result.error;
        return path.string();
    }

    CounterArchive archive_;
};

TEST_P(StreamedClip, fromAnyByteInReadsOfAnySizeIsTheFilesBytes)
{
    // Written with this->, since the new variable already hides the method of the same name in its
    // own initialiser.
    const clip::ClipPlan plan = this->plan();
    ASSERT_FALSE(plan.empty());
    // The file and the stream are made from the same plan, so any difference in bytes comes from
    // how they are written or read.
    const std::string file = testsupport::readFile(fileOf(plan, clip::OutputFormat::Wav, "clip.wav"));
    clip::ClipStream stream(plan, clip::OutputFormat::Wav);
    ASSERT_TRUE(stream.ok()) << stream.error();
    const auto size = static_cast<std::int64_t>(file.size());
    ASSERT_EQ(stream.size(), size);

    const std::int64_t frameBytes = std::int64_t{plan.format.channels} * (plan.format.bitsPerSample / 8);
    const std::int64_t audioBytes = plan.frames * frameBytes;
    // What is left of the file without the audio and its pad byte. The pad is there only for an
    // odd count: 801 bytes take 1, while 4 bytes a frame never need one.
    const std::int64_t header = size - audioBytes - (audioBytes & 1);
    // The places where a seek may go wrong: inside the header, on both sides of its end, at the
    // last byte, and at the end itself, where nothing is left to read.
    std::vector<std::int64_t> offsets{0, 1, 7, header - 1, header, header + 1, size - 1, size};
    std::int64_t pieceStart = 0;
    for (const clip::ClipPiece& piece : plan.pieces) {
        // The byte before each piece, its first and its second: the end of one source, the start
        // of the next, and a place within a frame or just past a one-byte one.
        for (const std::int64_t near : {-1, 0, 1})
            offsets.push_back(header + pieceStart * frameBytes + near);
        pieceStart += piece.frames;
    }
    for (const std::int64_t at : offsets) {
        // Names the offset in each failure below, as the same checks run for all of them.
        SCOPED_TRACE("from byte " + std::to_string(at) + " of " + std::to_string(size) + ", audio from " +
                     std::to_string(header));
        ASSERT_TRUE(stream.seek(at));
        EXPECT_EQ(stream.position(), at);
        // 4099 is 1366 reads of 3 bytes and one of a single byte, so with 4-byte frames the reads
        // end at every place within a frame. Near the end substr gives just what is left, as the
        // stream does.
        EXPECT_TRUE(readOn(stream, 3, 4099) == file.substr(static_cast<std::size_t>(at), 4099))
            << "in reads of 3 bytes";
        // The reads before have moved the stream on, so it is set back for the large ones.
        ASSERT_TRUE(stream.seek(at));
        EXPECT_TRUE(readOn(stream, 65536) == file.substr(static_cast<std::size_t>(at))) << "in reads of 64 KiB";
        EXPECT_EQ(stream.position(), size);
    }
    // By now the stream has passed each gap many times; it must still list each of them once.
    EXPECT_EQ(stream.gaps().size(), plan.gaps.size());
}

TEST_P(StreamedClip, flacReadOnceDecodesToTheFlacFilesSamples)
{
    const clip::ClipPlan plan = this->plan();
    const ClipAudio fromFile = readClip(fileOf(plan, clip::OutputFormat::Flac, "clip.flac"));
    clip::ClipStream stream(plan, clip::OutputFormat::Flac);
    ASSERT_TRUE(stream.ok()) << stream.error();
    // The size of a FLAC is known only when all of it is encoded, so -1 stands for unknown.
    EXPECT_EQ(stream.size(), -1);
    // The first part is read on its own, so that the seeks below are tried in the middle of the
    // stream.
    const std::string start = readOn(stream, 1000, 1000);
    // The refusal must do no harm: the bytes read later are joined to this start and have to
    // decode as one file.
    EXPECT_FALSE(stream.seek(0)) << "a FLAC stream is read once";
    // A seek to where the stream already stands is accepted, so a reader that always seeks before
    // it reads still works.
    EXPECT_TRUE(stream.seek(stream.position()));
    const fs::path streamed = archive_.root() / "out" / "streamed.flac";
    // The unnamed ofstream is closed at the end of this statement, so the file is complete when
    // readClip opens it.
    std::ofstream(streamed, std::ios::binary) << start << readOn(stream, 4096);
    const ClipAudio decoded = readClip(streamed);
    EXPECT_EQ(decoded.format, fromFile.format);
    EXPECT_EQ(decoded.frames(), plan.frames);
    EXPECT_TRUE(decoded.samples == fromFile.samples);
}

INSTANTIATE_TEST_SUITE_P(Clip, StreamedClip,
                         ::testing::Values(StreamCase{"rawCopyAcrossTwoLogsOfOneChain", Layout::RawChain},
                                           StreamCase{"aGapBetweenTwoLogs", Layout::Gap},
                                           StreamCase{"anEightBitMonoLogInASixteenBitStereoClip", Layout::EightBitMono},
                                           StreamCase{"twoRatesTheLowerResampled", Layout::TwoRates},
                                           StreamCase{"oddAudioBytesWithAPadByte", Layout::OddSize}),
                         [](const auto& info) { return std::string(info.param.name); });

class ClipStreamEdges : public ::testing::Test {
protected:
    CounterArchive archive_;
    std::int64_t origin_ = utcUs("2027-01-02 14:30:00");
};

TEST_F(ClipStreamEdges, nothingPastTheEndAndNoStreamOfARefusedPlan)
{
    archive_.writeLog('C', "2027-01-02 14:30:00", kRate, 0);
    clip::ClipStream stream(clip::planClip(archive_.sources().logs, origin_, origin_ + 500'000),
                            clip::OutputFormat::Wav);
    ASSERT_TRUE(stream.ok()) << stream.error();
    ASSERT_TRUE(stream.seek(100));
    // One past the size is refused while the size itself is accepted further down, and a refused
    // seek leaves the position at 100.
    EXPECT_FALSE(stream.seek(stream.size() + 1));
    EXPECT_FALSE(stream.seek(-1));
    EXPECT_EQ(stream.position(), 100);
    ASSERT_TRUE(stream.seek(stream.size()));
    EXPECT_EQ(readOn(stream, 100), "");

    // The one log ends at 14:30:01, a second before this range begins, so the plan has nothing to
    // give.
    clip::ClipStream none(clip::planClip(archive_.sources().logs, origin_ + 2'000'000, origin_ + 3'000'000),
                          clip::OutputFormat::Wav);
    EXPECT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "no log covers the range");
    std::uint8_t byte = 0;
    // A failure and not 0, which a reader would take for the end of an empty clip.
    EXPECT_EQ(none.read(&byte, 1), -1);
}

TEST_F(ClipStreamEdges, aLogDeletedAfterThePlanIsSilenceAndAGapAsInTheFile)
{
    std::vector<std::string> logs;
    for (int i = 0; i < 2; ++i)
        logs.push_back(archive_.writeLog('C', "2027-01-02 14:30:0" + std::to_string(i), kRate, i * kRate));
    // Both logs are still there now, so the plan counts on the second; it is found missing only
    // when its audio is read.
    const clip::ClipPlan plan = clip::planClip(archive_.sources().logs, origin_ + 500'000, origin_ + 1'500'000);
    fs::remove(logs[1]);

    clip::ClipStream stream(plan, clip::OutputFormat::Wav);
    const std::string streamed = readOn(stream, 65536);
    // The size was given before the loss was known, so silence has to fill the place of the lost
    // audio to the byte.
    ASSERT_EQ(static_cast<std::int64_t>(streamed.size()), stream.size());
    // The last half second, 22050 frames of 4 bytes: 88200 bytes that were to come from the
    // removed log.
    const std::string audioOfTheGone = streamed.substr(streamed.size() - kRate / 2 * 4);
    EXPECT_EQ(audioOfTheGone, std::string(audioOfTheGone.size(), '\0'));
    ASSERT_EQ(stream.gaps().size(), 1u);
    // The gap begins with the removed log and ends with the range, not with the log's own end at
    // 14:30:02.
    EXPECT_EQ(clip::clipTimeText(stream.gaps()[0].fromUs, true), "2027-01-02 14:30:01.000");
    EXPECT_EQ(clip::clipTimeText(stream.gaps()[0].toUs, true), "2027-01-02 14:30:01.500");
    EXPECT_NE(stream.gaps()[0].why.find("270102143001  - 143002.wav cannot be read"), std::string::npos)
        << stream.gaps()[0].why;

    // The file is written from the same plan after the removal, so writeClip meets the same loss
    // and has to deal with it in the same way.
    const fs::path path = archive_.root() / "out" / "clip.wav";
    const clip::ClipResult result = clip::writeClip(plan, {clip::OutputFormat::Wav, path.string()});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(testsupport::readFile(path) == streamed);
    ASSERT_EQ(result.gaps.size(), 1u);
    // The gaps are compared as well as the bytes, since silence alone does not tell a reader what
    // is missing or why.
    EXPECT_EQ(result.gaps[0].fromUs, stream.gaps()[0].fromUs);
    EXPECT_EQ(result.gaps[0].why, stream.gaps()[0].why);
}

} // namespace
} // namespace cliptest
