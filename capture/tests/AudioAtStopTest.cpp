// The end of a recording: whatever the device captured before the stop reaches
// the file, for every buffer size from one block up.

#include "capture/tests/CaptureEngineFixture.h"

using namespace automation;

namespace {

struct StopCase {
    const char* name;
    int rate, bits, channels;
    std::int32_t bufferSize; // 0: one block
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.name;
}

class AudioAtStop : public CaptureEngine, public ::testing::WithParamInterface<StopCase> {};

// The device hands audio over a period at a time, whatever the buffers' size:
// at a stop it may hold much more than the two buffers queued.
TEST_P(AudioAtStop, everyByteCapturedBeforeTheStopReachesTheFile)
{
    const StopCase& c = GetParam();
    put("SamplesPerSec", Variant::i4(c.rate));
    put("BitsPerSample", Variant::i4(c.bits));
    put("Channels", Variant::i4(c.channels));
    const std::int32_t block = c.bits / 8 * c.channels;
    put("BufferSize", Variant::i4(c.bufferSize ? c.bufferSize : block));
    ASSERT_EQ(call("RecordStart").value, Variant::i2(-1));

    // A period: a fifth of a second of audio, or 16 KiB where that is less.
    const std::size_t period = std::min<std::size_t>(16 * 1024, static_cast<std::size_t>(c.rate * block / 5));
    const std::string audio = pattern(6 * period + static_cast<std::size_t>(3 * block), 5);
    std::size_t delivered = 0;
    auto deliver = [&](std::size_t n) {
        fake_.deliver(audio.substr(delivered, n));
        delivered += n;
    };
    deliver(period); // handled as it comes
    processEvents();
    deliver(period);
    processEvents();
    deliver(period); // two periods before the thread gets round to them
    deliver(period);
    processEvents();
    deliver(audio.size() - delivered); // the stop comes right after the last period
    ASSERT_EQ(call("RecordStop").value, Variant::i2(-1));
    processEvents();

    const auto recorded = recordedAudio();
    EXPECT_EQ(recorded.size(), audio.size());
    EXPECT_TRUE(recorded == bytes(audio)) << "the file does not hold the audio as delivered";
    EXPECT_EQ(readHeader(file_)->dataSize, audio.size());
    EXPECT_TRUE(debug_.lines().empty()) << debug_.lines().front();
    EXPECT_EQ(fake_.openDevices(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, AudioAtStop,
    ::testing::Values(StopCase{"u8Mono8000_oneBlock", 8000, 8, 1, 0}, StopCase{"u8Mono8000_1024", 8000, 8, 1, 1024},
                      StopCase{"s16Mono22050_oneBlock", 22050, 16, 1, 0},
                      StopCase{"s16Mono22050_1024", 22050, 16, 1, 1024},
                      StopCase{"s16Mono22050_4096", 22050, 16, 1, 4096},
                      StopCase{"s16Stereo44100_oneBlock", 44100, 16, 2, 0},
                      StopCase{"s16Stereo44100_1024", 44100, 16, 2, 1024},
                      StopCase{"s16Stereo44100_4096", 44100, 16, 2, 4096},
                      StopCase{"s16Stereo44100_20000", 44100, 16, 2, 20000},
                      StopCase{"u8Mono8000_20000", 8000, 8, 1, 20000}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
