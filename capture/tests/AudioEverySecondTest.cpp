// How soon captured audio reaches the log, and how lost audio is reported.
//
// Audio reaches the file at least once per second of audio whatever the
// buffer size, so a crash costs at most about a second; every loss is a
// warning naming the log, in frames, and is counted for the whole process.

#include "capture/tests/CaptureEngineFixture.h"
#include "platform/wavein/LostAudio.h"

#include <filesystem>

using namespace automation;

namespace {

struct FormatCase {
    const char* name;
    int rate, bits, channels;
    std::int32_t bufferSize;
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

class AudioEverySecond : public CaptureEngine, public ::testing::WithParamInterface<FormatCase> {};

// The device is played a tenth of a second at a time; after each tenth the
// file holds exactly the whole seconds delivered so far, and its header
// covers them.
TEST_P(AudioEverySecond, theFileHoldsEveryWholeSecondDeliveredWithBuffersLongerThanASecond)
{
    const FormatCase& c = GetParam();
    put("SamplesPerSec", Variant::i4(c.rate));
    put("BitsPerSample", Variant::i4(c.bits));
    put("Channels", Variant::i4(c.channels));
    put("BufferSize", Variant::i4(c.bufferSize));
    const std::size_t block = static_cast<std::size_t>(c.bits / 8 * c.channels);
    const std::size_t second = static_cast<std::size_t>(c.rate) * block;
    ASSERT_GT(static_cast<std::size_t>(c.bufferSize), second) << "the case must have buffers of more than a second";
    ASSERT_EQ(call("RecordStart").value, Variant::i2(-1));

    const std::size_t tenth = second / 10 / block * block;
    const std::string audio = pattern(45 * tenth, 9);
    std::size_t growths = 0;
    std::size_t lastInFile = 0;
    for (std::size_t delivered = 0; delivered < audio.size();) {
        fake_.deliver(audio.substr(delivered, tenth));
        delivered += tenth;
        processEvents();
        const std::size_t inFile = static_cast<std::size_t>(std::filesystem::file_size(file_)) - 44;
        ASSERT_EQ(inFile, delivered / second * second) << "after " << delivered << " bytes";
        const auto header = readHeader(file_);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->dataSize, inFile) << "the sizes follow the audio";
        growths += inFile != lastInFile;
        lastInFile = inFile;
    }
    EXPECT_EQ(growths, 4u) << "a second at a time, four in four and a half";

    ASSERT_EQ(call("RecordStop").value, Variant::i2(-1));
    processEvents();
    EXPECT_TRUE(recordedAudio() == bytes(audio)) << "the log holds the audio as delivered";
    EXPECT_TRUE(debug_.lines().empty()) << debug_.lines().front();
}

INSTANTIATE_TEST_SUITE_P(Engine, AudioEverySecond,
                         ::testing::Values(FormatCase{"loggerDefaults", 8000, 8, 1, 20000},
                                           FormatCase{"u8Stereo11025", 11025, 8, 2, 65536},
                                           FormatCase{"s16Mono22050", 22050, 16, 1, 100000}),
                         [](const auto& info) { return std::string(info.param.name); });

using LostAudio = CaptureEngine;

// A caller so late that the device's hold overflows: the control warns, naming
// its log, with the frames lost, and the process-wide count grows by them.
TEST_F(LostAudio, audioTheInputCouldNotKeepIsAWarningWithTheLogAndTheFrames)
{
    put("BitsPerSample", Variant::i4(16));
    put("Channels", Variant::i4(2)); // four bytes a frame
    fake_.setHoldBytes(100);
    const std::uint64_t before = wavein::framesLostSinceStart();
    ASSERT_EQ(call("RecordStart").value, Variant::i2(-1));
    // Two 1024-byte buffers and the 100 bytes held take 2148 bytes of 5000.
    fake_.deliver(pattern(5000, 2));
    EXPECT_EQ(wavein::framesLostSinceStart(), before) << "counted from the caller's thread";
    processEvents();
    EXPECT_EQ(wavein::framesLostSinceStart() - before, 713u);
    EXPECT_EQ(debug_.warnings(),
              std::vector<std::string>{"Audio lost in " + file_ + ": 713 frames the sound input could not keep\n"});

    // Nothing more lost, nothing more said.
    fake_.deliver(pattern(1024, 3));
    processEvents();
    ASSERT_EQ(call("RecordStop").value, Variant::i2(-1));
    processEvents();
    EXPECT_EQ(wavein::framesLostSinceStart() - before, 713u);
    EXPECT_EQ(debug_.warnings().size(), 1u);
}

// Audio captured but let go at the stop, because no buffer could be added to
// take it, is lost in the log being stopped.
TEST_F(LostAudio, audioLetGoAtTheStopIsReportedForTheLogStopped)
{
    ASSERT_EQ(call("RecordStart").value, Variant::i2(-1));
    const std::uint64_t before = wavein::framesLostSinceStart();
    fake_.deliver(pattern(3000, 4)); // two buffers full, 952 bytes held
    fake_.failPrepareOnCall(1);
    ASSERT_EQ(call("RecordStop").value, Variant::i2(-1));
    processEvents();
    EXPECT_EQ(wavein::framesLostSinceStart() - before, 952u);
    const auto warnings = debug_.warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Audio lost in " + file_ + ": 952 frames the sound input could not keep\n");
    EXPECT_EQ(recordedAudio().size(), 2048u);
}

} // namespace
