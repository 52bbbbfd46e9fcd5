// The first frame's time through the real control and the real default ALSA
// device, which records the private sound server's monitor of a null sink of
// the test's own that a signal of known time plays into: the time the control gives for a log's
// first frame is when the counter value in that frame was played, and two
// logs of one stream (a stop and a start within the input's grace period) lie
// exactly their frames apart.

#include "tests/first_frame/FirstFrameFixture.h"

#include "platform/wavein/AlsaWaveInput.h"
#include "platform/wavein/WaveInput.h"
#include "tests/support/running/NullSink.h"
#include "tests/support/running/TimedSignal.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using apptest::TimedSignal;

// The time by the device may differ from the signal's by this much at most.
constexpr std::int64_t kMostErrorMicros = 50'000;
// A run in which the signal broke off (on a busy machine its writer can miss
// its 50 ms of buffer, and the sink plays silence in between) tells nothing of
// the times: the signal is begun again and the run repeated, up to this often.
constexpr int kAttempts = 3;

class SignalTime : public FirstFrameFixture {
protected:
    void SetUp() override
    {
        if (!std::getenv("PULSE_SERVER"))
            GTEST_SKIP() << "no private sound server: run the tests with scripts/test-environment.sh";
        ASSERT_TRUE(dir_.isValid());
        // ALSA reads its configuration once per process, at the first open:
        // the sink's monitor is the default capture device from here on.
        ASSERT_TRUE(sink_.loaded()) << "no null sink could be loaded";
        const std::string config = path("asound.conf");
        sink_.writeCaptureConfig(config);
        ::setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
        // A wave input of the test's own: no device kept by another test is
        // taken over, and the first recording begins a stream.
        input_ = wavein::makeAlsaWaveInput("default");
        previous_ = wavein::setWaveInputForTesting(input_.get());
        FirstFrameFixture::SetUp();
        startSignal();
    }

    void startSignal()
    {
        signal_.reset();
        signal_ = std::make_unique<TimedSignal>(60, sink_.name());
        const auto zero = signal_->waitForFrameZero();
        ASSERT_TRUE(zero) << "the signal has no time: " << signal_->problem();
        zero_ = *zero;
    }

    // True when the run's logs hold the signal unbroken and the signal says it
    // did not break off; else the signal is begun again for another run once
    // the input's grace period is over (the next run's log begins a stream),
    // and the run must be repeated.
    bool signalHeld(const std::vector<const LogAudio*>& logs, int attempt)
    {
        processEvents(100); // the signal's writer notices a break at its next write
        std::string why = signal_->broken() ? "the signal says it broke off" : "";
        for (const LogAudio* audio : logs)
            if (why.empty() && audio->frames() > 0)
                if (const auto at = breakIn(*audio))
                    why = "a log does not hold the signal unbroken from frame " + std::to_string(*at);
        if (why.empty())
            return true;
        std::printf("run %d of %d: %s; run again\n", attempt, kAttempts, why.c_str());
        EXPECT_LT(attempt, kAttempts) << "the signal broke off in every run: " << why;
        processEvents(6000);
        startSignal();
        return false;
    }

    static std::optional<std::size_t> breakIn(const LogAudio& audio)
    {
        const std::uint32_t first = TimedSignal::counterOf(audio.samples[0], audio.samples[1]);
        for (std::size_t n = 1; n < audio.frames(); ++n)
            if (TimedSignal::counterOf(audio.samples[2 * n], audio.samples[2 * n + 1]) != first + n)
                return n;
        return std::nullopt;
    }
    void TearDown() override
    {
        FirstFrameFixture::TearDown();
        if (input_)
            wavein::setWaveInputForTesting(previous_);
    }

    // Records `file` for about `ms`; the log's audio.
    LogAudio record(const std::string& file, int ms)
    {
        recordInto(file);
        EXPECT_EQ(control_->recordStart(), -1);
        processEvents(ms);
        EXPECT_EQ(control_->recordStop(), -1);
        processEvents();
        return readLog(path(file));
    }

    // The wall-clock time at which the signal played the counter value of the
    // log's first frame (a log that holds the signal unbroken).
    std::int64_t signalTimeOfFirstFrame(const LogAudio& audio)
    {
        EXPECT_EQ(audio.channels, 2);
        EXPECT_GT(audio.frames(), 44100u / 2);
        const std::uint32_t first = TimedSignal::counterOf(audio.samples[0], audio.samples[1]);
        return zero_.unixMicros + static_cast<std::int64_t>(std::uint64_t{first} * 1'000'000 / TimedSignal::kRate);
    }

    void expectWithinError(std::int64_t byDevice, std::int64_t bySignal, const char* which)
    {
        const std::int64_t error = byDevice - bySignal;
        std::printf("%s frame %.1f ms %s the signal's time (the signal's own precision +-%.2f ms)\n", which,
                    static_cast<double>(std::abs(error)) / 1000.0, error >= 0 ? "after" : "before",
                    static_cast<double>(zero_.precisionMicros) / 1000.0);
        EXPECT_LE(std::abs(error), kMostErrorMicros) << which << " frame off by " << error << " us";
    }

    apptest::NullSink sink_;
    std::unique_ptr<wavein::WaveInput> input_;
    wavein::WaveInput* previous_ = nullptr;
    std::unique_ptr<TimedSignal> signal_;
    TimedSignal::FrameZero zero_;
};

TEST_F(SignalTime, theFirstFramesTimeIsWhenItsAudioWasPlayed)
{
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        const LogAudio audio = record("log" + std::to_string(attempt) + ".wav", 1500);
        const auto first = control_->firstFrameTime();
        ASSERT_TRUE(first) << "FirstFrameTime: \"" << firstFrameText() << "\"";
        if (!signalHeld({&audio}, attempt))
            continue;
        EXPECT_EQ(first->frame, 0u) << "the first log of a stream begins at its frame 0";
        expectWithinError(first->unixMicros, signalTimeOfFirstFrame(audio), "first");
        return;
    }
}

TEST_F(SignalTime, aLogThatGoesOnWithTheStreamBeginsExactlyWhereTheOneBeforeEnded)
{
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        const std::string run = std::to_string(attempt);
        const LogAudio before = record("first" + run + ".wav", 1000);
        const auto first = control_->firstFrameTime();
        ASSERT_TRUE(first);
        // Within the grace period: the device, kept since the stop, goes on.
        const LogAudio after = record("second" + run + ".wav", 1000);
        const auto second = control_->firstFrameTime();
        ASSERT_TRUE(second);
        // The frames' places hold whatever the signal did.
        EXPECT_EQ(second->stream, first->stream);
        EXPECT_EQ(second->frame, first->frame + before.frames());
        const auto framesMicros = static_cast<std::int64_t>((before.frames() * 1'000'000 + 44100 / 2) / 44100);
        EXPECT_EQ(second->unixMicros, first->unixMicros + framesMicros);
        if (!signalHeld({&before, &after}, attempt))
            continue;
        expectWithinError(second->unixMicros, signalTimeOfFirstFrame(after), "second");
        return;
    }
}

} // namespace
