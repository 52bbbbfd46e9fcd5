// Capture through ALSA's "default" device and the sound server, from an input
// of known bytes delivered in real time (see SoundSetup.h).

#include "platform/debug/DebugOutput.h"
#include "platform/wavein/AlsaWaveInput.h"
#include "platform/wavein/tests/Recorder.h"
#include "platform/wavein/tests/SoundSetup.h"
#include "platform/wavein/WaveInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace wavein::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct FormatCase {
    const char* name;
    std::uint32_t rate;
    std::uint16_t bits;
    std::uint16_t channels;
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

class AlsaCapture : public ::testing::TestWithParam<FormatCase> {
protected:
    void SetUp() override { REQUIRE_SOUND_INPUT(); }
};

// True when `captured` is the input's first bytes, with a message saying
// where it first differs when not.
::testing::AssertionResult isInputPrefix(const std::string& captured)
{
    const std::string& input = soundSetup().inputFile;
    if (captured.size() > input.size())
        return ::testing::AssertionFailure() << "more bytes than the input holds";
    const auto [got, want] = std::mismatch(captured.begin(), captured.end(), input.begin());
    if (got == captured.end())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "captured bytes differ from the input at byte "
                                         << (got - captured.begin()) << " of " << captured.size();
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

TEST_P(AlsaCapture, rotatingBuffersDeliverTheInputInOrder)
{
    const FormatCase& c = GetParam();
    const WaveFormatEx format = pcmFormat(c.rate, c.bits, c.channels);
    // A quarter of a second per buffer, longer than the device's period as the
    // logger's buffers are; not whole frames for the 8-bit case, so the stream
    // must be continuous across buffers at the byte level.
    const std::uint32_t bufferBytes = format.avgBytesPerSec / 4 + (c.bits == 8 ? 1 : 0);
    debug::ScopedCapture debug;
    auto input = makeAlsaWaveInput();
    Recorder recorder(*input, bufferBytes);
    ASSERT_EQ(recorder.open(format), MMSYSERR_NOERROR);
    const auto started = Clock::now();
    recorder.start();
    recorder.run(2s);
    const double elapsed = seconds(Clock::now() - started);
    recorder.stop();

    EXPECT_EQ(recorder.opens(), 1);
    EXPECT_EQ(recorder.closes(), 1);
    EXPECT_TRUE(isInputPrefix(recorder.captured()));
    // Paced in real time: about as many bytes as the time allows, give or take
    // the two buffers queued and the server's latency.
    const double expected = elapsed * format.avgBytesPerSec;
    const double slack = 2.0 * bufferBytes + 0.25 * format.avgBytesPerSec;
    EXPECT_NEAR(static_cast<double>(recorder.captured().size()), expected, slack);
    // Every buffer but the last ones returned by the reset came back full.
    const auto& returned = recorder.returned();
    ASSERT_GE(returned.size(), 2u);
    EXPECT_TRUE(std::all_of(returned.begin(), returned.end() - 2,
                            [&](std::uint32_t n) { return n == bufferBytes; }));
    EXPECT_TRUE(debug.lines().empty()) << debug.lines().front();
}

INSTANTIATE_TEST_SUITE_P(Formats, AlsaCapture,
                         ::testing::Values(FormatCase{"u8Mono8000", 8000, 8, 1},
                                           FormatCase{"s16Mono22050", 22050, 16, 1},
                                           FormatCase{"s16Stereo44100", 44100, 16, 2}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                             return std::string(info.param.name);
                         });

class AlsaCaptureSession : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_SOUND_INPUT(); }
};

TEST_F(AlsaCaptureSession, resetMidBufferReturnsTheBytesSoFarAndEmptyBuffersAfter)
{
    const WaveFormatEx format = pcmFormat(8000, 8, 1);
    auto input = makeAlsaWaveInput();
    NotificationQueue window;
    HWAVEIN handle = nullptr;
    ASSERT_EQ(input->open(&handle, WAVE_MAPPER, format, &window, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    // Each buffer holds 2 s, and goes back early only once it holds 1 s; the
    // reset comes after about half a second.
    std::string data[3] = {std::string(16000, '\0'), std::string(16000, '\0'), std::string(16000, '\0')};
    WaveHdr headers[3];
    for (int i = 0; i < 3; ++i) {
        headers[i].data = data[i].data();
        headers[i].bufferLength = 16000;
        ASSERT_EQ(input->prepareHeader(handle, &headers[i], sizeof(WaveHdr)), MMSYSERR_NOERROR);
        ASSERT_EQ(input->addBuffer(handle, &headers[i], sizeof(WaveHdr)), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(input->start(handle), MMSYSERR_NOERROR);
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(input->reset(handle), MMSYSERR_NOERROR);

    // The reset posted every buffer before it returned.
    auto posted = window.takeAll();
    ASSERT_EQ(posted.size(), 4u);
    EXPECT_EQ(posted[0].message, MM_WIM_OPEN);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(posted[i + 1].message, MM_WIM_DATA);
        EXPECT_EQ(posted[i + 1].handle(), handle);
        EXPECT_EQ(posted[i + 1].header(), &headers[i]);
        EXPECT_EQ(headers[i].flags, WHDR_PREPARED | WHDR_DONE);
    }
    EXPECT_GT(headers[0].bytesRecorded, 0u);
    EXPECT_LT(headers[0].bytesRecorded, 16000u);
    EXPECT_TRUE(isInputPrefix(data[0].substr(0, headers[0].bytesRecorded)));
    EXPECT_EQ(headers[1].bytesRecorded, 0u);
    EXPECT_EQ(headers[2].bytesRecorded, 0u);

    for (WaveHdr& h : headers)
        EXPECT_EQ(input->unprepareHeader(handle, &h, sizeof(WaveHdr)), MMSYSERR_NOERROR);
    EXPECT_EQ(input->close(handle), MMSYSERR_NOERROR);
}

// At the logger's defaults a buffer holds 2.5 s; with another queued behind
// it, it comes back with each second of audio instead, so a crash of the
// caller costs at most about a second.
TEST_F(AlsaCaptureSession, buffersLongerThanASecondComeBackWithEachSecondOfAudio)
{
    const WaveFormatEx format = pcmFormat(8000, 8, 1);
    debug::ScopedCapture debug;
    auto input = makeAlsaWaveInput();
    Recorder recorder(*input, 20000);
    ASSERT_EQ(recorder.open(format), MMSYSERR_NOERROR);
    const auto started = Clock::now();
    recorder.start();
    recorder.run(4500ms);
    const auto& returned = recorder.returned();
    const std::vector<Clock::time_point> at = recorder.returnedAt();
    const std::size_t whileRecording = returned.size();
    recorder.stop();

    ASSERT_GE(whileRecording, 3u) << "a buffer with each second of audio";
    for (std::size_t i = 0; i < whileRecording; ++i)
        EXPECT_EQ(returned[i], 8000u) << "buffer " << i;
    EXPECT_TRUE(isInputPrefix(recorder.captured()));
    // Paced by the audio: a second apart, give or take a period and the
    // server's latency (a full buffer would take 2.5 s).
    std::string gaps;
    Clock::time_point previous = started;
    for (std::size_t i = 0; i < whileRecording; ++i) {
        const double gap = seconds(at[i] - previous);
        gaps += " " + std::to_string(gap);
        EXPECT_LT(gap, i == 0 ? 2.0 : 1.5) << "buffer " << i;
        previous = at[i];
    }
    RecordProperty("secondsBetweenReturns", gaps);
    EXPECT_TRUE(debug.lines().empty()) << debug.lines().front();
}

TEST_F(AlsaCaptureSession, aCallerThatStallsLosesNothing)
{
    const WaveFormatEx format = pcmFormat(22050, 16, 1);
    const std::uint32_t bufferBytes = format.avgBytesPerSec / 4;
    debug::ScopedCapture debug;
    auto input = makeAlsaWaveInput();
    Recorder recorder(*input, bufferBytes);
    ASSERT_EQ(recorder.open(format), MMSYSERR_NOERROR);
    const auto started = Clock::now();
    recorder.start();
    recorder.run(500ms);
    // No notification handled, so no buffer queued: the device's ring keeps it.
    std::this_thread::sleep_for(2s);
    recorder.run(1s);
    const double elapsed = seconds(Clock::now() - started);
    recorder.stop();

    EXPECT_TRUE(isInputPrefix(recorder.captured()));
    EXPECT_NEAR(static_cast<double>(recorder.captured().size()), elapsed * format.avgBytesPerSec,
                2.0 * bufferBytes + 0.25 * format.avgBytesPerSec);
    EXPECT_TRUE(debug.lines().empty()) << debug.lines().front();
}

TEST_F(AlsaCaptureSession, audioHeldAtResetIsTakenByFurtherBuffersAndNothingIsLost)
{
    const WaveFormatEx format = pcmFormat(44100, 16, 2);
    debug::ScopedCapture debug;
    auto input = makeAlsaWaveInput();
    NotificationQueue window;
    HWAVEIN handle = nullptr;
    ASSERT_EQ(input->open(&handle, WAVE_MAPPER, format, &window, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    // Two small buffers, and a caller that does not replace them: the rest of
    // what arrives is held by the device.
    std::vector<std::unique_ptr<std::string>> data;
    std::vector<std::unique_ptr<WaveHdr>> headers;
    auto queue = [&](std::uint32_t bytes) {
        data.push_back(std::make_unique<std::string>(bytes, '\0'));
        headers.push_back(std::make_unique<WaveHdr>());
        headers.back()->data = data.back()->data();
        headers.back()->bufferLength = bytes;
        ASSERT_EQ(input->prepareHeader(handle, headers.back().get(), sizeof(WaveHdr)), MMSYSERR_NOERROR);
        ASSERT_EQ(input->addBuffer(handle, headers.back().get(), sizeof(WaveHdr)), MMSYSERR_NOERROR);
    };
    queue(1024);
    queue(1024);
    const auto started = Clock::now();
    ASSERT_EQ(input->start(handle), MMSYSERR_NOERROR);
    std::this_thread::sleep_for(600ms);
    ASSERT_EQ(input->reset(handle), MMSYSERR_NOERROR);
    const double elapsed = seconds(Clock::now() - started);
    EXPECT_EQ(headers[0]->bytesRecorded, 1024u);
    EXPECT_EQ(headers[1]->bytesRecorded, 1024u);

    // Each further buffer and reset takes more of what was held, until a reset
    // returns a buffer that is not full.
    for (int round = 0; headers.back()->bytesRecorded == headers.back()->bufferLength; ++round) {
        ASSERT_LT(round, 100) << "the held audio never runs out";
        queue(64 * 1024);
        ASSERT_EQ(input->reset(handle), MMSYSERR_NOERROR);
        EXPECT_EQ(headers.back()->flags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
    }
    std::string captured;
    for (const auto& h : headers)
        captured.append(h->data, h->bytesRecorded);
    EXPECT_EQ(window.takeAll().size(), 1 + headers.size()); // the open, then every buffer once
    for (const auto& h : headers)
        EXPECT_EQ(input->unprepareHeader(handle, h.get(), sizeof(WaveHdr)), MMSYSERR_NOERROR);
    EXPECT_EQ(input->close(handle), MMSYSERR_NOERROR);

    EXPECT_TRUE(isInputPrefix(captured));
    EXPECT_NEAR(static_cast<double>(captured.size()), elapsed * format.avgBytesPerSec,
                0.25 * format.avgBytesPerSec);
    EXPECT_TRUE(debug.lines().empty()) << debug.lines().front();
}

TEST_F(AlsaCaptureSession, captureStartsAgainAfterReset)
{
    const WaveFormatEx format = pcmFormat(22050, 16, 1);
    auto input = makeAlsaWaveInput();
    Recorder recorder(*input, format.avgBytesPerSec / 10);
    ASSERT_EQ(recorder.open(format), MMSYSERR_NOERROR);
    recorder.start();
    recorder.run(500ms);
    recorder.reset();
    const std::size_t first = recorder.captured().size();
    ASSERT_GT(first, 0u);
    ASSERT_TRUE(isInputPrefix(recorder.captured()));

    recorder.start();
    recorder.run(500ms);
    recorder.stop();
    // The device goes on with its input where it was; what the second run
    // captured is one unbroken stretch of the input after the first run's.
    const std::string second = recorder.captured().substr(first);
    ASSERT_GT(second.size(), 0u);
    const std::string& in = soundSetup().inputFile;
    const auto at = std::search(in.begin() + static_cast<std::ptrdiff_t>(first), in.end(),
                                second.begin(), second.end());
    EXPECT_NE(at, in.end()) << "the second run's bytes are not a stretch of the input";
}

struct ReopenCase {
    const char* name;
    WaveFormatEx second;               // the format of the second recording
    std::chrono::milliseconds grace;   // the backend's grace period
    std::chrono::milliseconds between; // from the close to the next open
    bool continues;                    // the second recording goes on with the stream
};

void PrintTo(const ReopenCase& c, std::ostream* os)
{
    *os << c.name;
}

class AlsaReopen : public ::testing::TestWithParam<ReopenCase> {
protected:
    void SetUp() override { REQUIRE_SOUND_INPUT(); }
};

// A log ends with a reset and a close, and the next begins with an open: with
// the same format soon enough, the second recording holds the input from the
// byte after the first one's last, none lost, none twice. Otherwise the device
// is opened afresh, so the input starts from its first byte again: nothing
// captured between the recordings reaches the second.
TEST_P(AlsaReopen, aCloseAndAnOpenGoOnWithTheStreamOnlyForTheSameFormatWithinTheGrace)
{
    const ReopenCase& c = GetParam();
    const WaveFormatEx first = pcmFormat(44100, 16, 2);
    debug::ScopedCapture debug;
    auto input = makeAlsaWaveInput("default", c.grace);
    std::string captured;
    {
        Recorder recorder(*input, first.avgBytesPerSec / 4);
        ASSERT_EQ(recorder.open(first), MMSYSERR_NOERROR);
        recorder.start();
        recorder.run(700ms);
        recorder.stop();
        captured = recorder.captured();
    }
    ASSERT_GT(captured.size(), 0u);
    std::this_thread::sleep_for(c.between);
    Recorder recorder(*input, c.second.avgBytesPerSec / 4);
    ASSERT_EQ(recorder.open(c.second), MMSYSERR_NOERROR);
    recorder.start();
    recorder.run(700ms);
    recorder.stop();
    ASSERT_GT(recorder.captured().size(), 0u);
    EXPECT_EQ(recorder.opens(), 1);
    EXPECT_EQ(recorder.closes(), 1);

    if (c.continues) {
        EXPECT_TRUE(isInputPrefix(captured + recorder.captured()));
        // The time between the recordings is in the second one.
        const double between = std::chrono::duration<double>(c.between).count();
        EXPECT_GE(static_cast<double>(recorder.captured().size()),
                  (0.7 + between - 0.25) * c.second.avgBytesPerSec);
    } else {
        EXPECT_TRUE(isInputPrefix(recorder.captured()));
    }
    EXPECT_TRUE(debug.lines().empty()) << debug.lines().front();
}

INSTANTIATE_TEST_SUITE_P(
    Lifecycle, AlsaReopen,
    ::testing::Values(ReopenCase{"sameFormatAtOnce", pcmFormat(44100, 16, 2), 5000ms, 0ms, true},
                      ReopenCase{"sameFormatAfterARollover", pcmFormat(44100, 16, 2), 5000ms, 900ms, true},
                      ReopenCase{"otherFormat", pcmFormat(22050, 16, 1), 5000ms, 0ms, false},
                      ReopenCase{"sameFormatAfterTheGrace", pcmFormat(44100, 16, 2), 300ms, 1000ms, false}),
    [](const ::testing::TestParamInfo<ReopenCase>& info) { return std::string(info.param.name); });

TEST_F(AlsaCaptureSession, closeStopsCaptureThatWasNeverReset)
{
    auto input = makeAlsaWaveInput();
    NotificationQueue window;
    HWAVEIN handle = nullptr;
    ASSERT_EQ(input->open(&handle, 0, pcmFormat(8000, 8, 1), &window, 0, CALLBACK_WINDOW),
              MMSYSERR_NOERROR);
    ASSERT_EQ(input->start(handle), MMSYSERR_NOERROR);
    EXPECT_EQ(input->start(handle), MMSYSERR_NOERROR) << "a second start is harmless";
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(input->close(handle), MMSYSERR_NOERROR);
    const auto posted = window.takeAll();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].message, MM_WIM_CLOSE);
    EXPECT_EQ(posted[1].handle(), handle);
}

TEST_F(AlsaCaptureSession, aRateTheDeviceRefusesIsABadFormat)
{
    // Consistent PCM, but faster than the sound server goes.
    auto input = makeAlsaWaveInput();
    NotificationQueue window;
    HWAVEIN handle = reinterpret_cast<HWAVEIN>(std::uintptr_t{1});
    EXPECT_EQ(input->open(&handle, WAVE_MAPPER, pcmFormat(768000, 16, 1), &window, 0, CALLBACK_WINDOW),
              WAVERR_BADFORMAT);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(window.size(), 0u);
}

TEST_F(AlsaCaptureSession, devicesThatDoNotExistCannotBeOpened)
{
    auto input = makeAlsaWaveInput("veldoran_no_such_device");
    NotificationQueue window;
    HWAVEIN handle = reinterpret_cast<HWAVEIN>(std::uintptr_t{1});
    EXPECT_EQ(input->open(&handle, WAVE_MAPPER, pcmFormat(8000, 8, 1), &window, 0, CALLBACK_WINDOW),
              MMSYSERR_NODRIVER);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(window.size(), 0u);
}

} // namespace
} // namespace wavein::test
