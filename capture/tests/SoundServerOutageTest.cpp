// The capture control on the real ALSA input of a sound server of the test's
// own, which the test stops and starts again while a log records. The server
// plays a counter (each frame holds its own number: the low 16 bits left, the
// high 16 bits right) into its null sink, recorded from the sink's monitor, so
// the log shows where audio is missing, repeated, stale or made up.

#include "capture/tests/ControlFixture.h"
#include "capture/tests/CounterSignal.h"
#include "capture/tests/OwnAlsaInput.h"
#include "capture/tests/ThreadSanitizerAndPulse.h"
#include "capture/tests/WavReader.h"

#include "platform/debug/DebugOutput.h"
#include "platform/wavein/AlsaWaveInput.h"
#include "platform/wavein/LostAudio.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ShellQuote.h"

#include <QProcess>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>

using namespace automation;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = 44100;

double secondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// A warning, when it was seen, and the audio bytes in the log then.
struct Seen {
    std::string line;
    Clock::time_point at;
    std::uintmax_t audioInFile;
};

// A stretch of frames whose numbers go up one by one.
struct CounterRun {
    std::size_t begin, end; // frame indices in the log
    std::uint32_t first, last;
};

std::vector<CounterRun> runsOf(const std::vector<std::uint32_t>& values)
{
    std::vector<CounterRun> runs;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!runs.empty() && values[i] == runs.back().last + 1 && runs.back().end == i) {
            runs.back().end = i + 1;
            runs.back().last = values[i];
        } else {
            runs.push_back({i, i + 1, values[i], values[i]});
        }
    }
    return runs;
}

class SoundServerOutage : public ControlFixture {
protected:
    void SetUp() override
    {
        if (capturetests::kReadsThroughPulseUnderThreadSanitizer)
            GTEST_SKIP() << capturetests::kNotUnderThreadSanitizer;
        ASSERT_TRUE(dir_.isValid());
        soundDir_ = tempPath("sound");
        if (!startServer())
            GTEST_SKIP() << "no sound server of the test's own could be started";
        // The control records the null sink's monitor of this server alone
        // (its default source: see startServer).
        useAlsaDefault("{ type pulse }");
        openToCapture();
        ::setenv("PULSE_SERVER", ("unix:" + captureSocket()).c_str(), 1);
        // The playback reaches the server itself.
        QProcessEnvironment playing = QProcessEnvironment::systemEnvironment();
        playing.insert("PULSE_SERVER", QString::fromStdString("unix:" + soundDir_ + "/native"));
        player_.setProcessEnvironment(playing);
    }

    void TearDown() override
    {
        ControlFixture::TearDown();
        input_.reset();
        stopPlaying();
        serverCommand("stop");
    }

    // The control over an ALSA input of the policy given, recording the
    // counter at 44100/16/2 into log.wav.
    void record(const wavein::ReopenPolicy& policy)
    {
        input_.emplace(policy);
        ControlFixture::SetUp();
        file_ = tempPath("log.wav");
        putRecording(file_, kRate, 16, 2);
        ASSERT_EQ(call("RecordStart").value, Variant::i2(-1));
    }

    bool serverCommand(const char* command)
    {
        const std::string line = testsupport::shellQuote(VELDORAN_SOUND_SERVER_SCRIPT) + " " + command + " " +
                                 testsupport::shellQuote(soundDir_) + " >/dev/null 2>&1";
        return std::system(line.c_str()) == 0;
    }
    // The server, with its null sink's monitor as the source a capture gets.
    bool startServer()
    {
        const std::string select = "PULSE_SERVER=" + testsupport::shellQuote("unix:" + soundDir_ + "/native") +
                                   " pactl set-default-source veldoran_output.monitor >/dev/null 2>&1";
        return serverCommand("start") && std::system(select.c_str()) == 0;
    }

    // The control reaches the server through a link of its own to the
    // server's socket, so that the test decides when a server that is back
    // can be opened again: once its playback runs (a capture that finds the
    // sink idle gets its monitor's audio in blocks of up to 2 s).
    std::string captureSocket() const { return soundDir_ + "/capture"; }
    void openToCapture() { std::filesystem::create_symlink(soundDir_ + "/native", captureSocket()); }
    void closeToCapture() { std::filesystem::remove(captureSocket()); }

    // Plays the counter into the null sink from the frame that is live now
    // (with a short latency, so that the sink and its monitor run in short
    // blocks):
    // the number of frames since the first playback began, so that a second
    // playback goes on with the numbers the first would have reached.
    void play()
    {
        const auto now = Clock::now();
        if (!playing_)
            playStart_ = now;
        playing_ = true;
        const auto from = static_cast<std::uint32_t>(
            1 + std::chrono::duration_cast<std::chrono::microseconds>(now - playStart_).count() * kRate / 1'000'000);
        const std::string raw = tempPath("counter.raw");
        countersignal::writeCounter(raw, from, 40 * kRate);
        player_.start("pacat", {"--playback", "--device=veldoran_output", "--format=s16le", "--rate=44100",
                                "--channels=2", "--latency-msec=50", "--raw", QString::fromStdString(raw)});
        ASSERT_TRUE(player_.waitForStarted(5000));
    }

    void stopPlaying()
    {
        if (player_.state() != QProcess::NotRunning) {
            player_.kill();
            player_.waitForFinished(5000);
        }
    }

    // Runs the control's loop for `ms`, noting each new warning as it comes.
    void runNoting(int ms)
    {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until) {
            processEvents(20);
            const auto lines = debug_.warnings();
            for (std::size_t i = seen_.size(); i < lines.size(); ++i) {
                std::error_code error;
                const std::uintmax_t size = std::filesystem::file_size(file_, error);
                seen_.push_back({lines[i], Clock::now(), error || size < 44 ? 0 : size - 44});
            }
        }
    }

    // Runs until a warning that begins with `start` has been seen since
    // `from`, for at most `ms`.
    std::optional<Seen> runUntilSeen(const std::string& start, int ms, std::size_t from = 0)
    {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until) {
            runNoting(20);
            for (std::size_t i = from; i < seen_.size(); ++i)
                if (seen_[i].line.rfind(start, 0) == 0)
                    return seen_[i];
        }
        return std::nullopt;
    }

    std::string prefix() const { return "Audio lost in " + file_ + ": "; }

    std::string soundDir_;
    std::optional<OwnAlsaInput> input_;
    QProcess player_;
    bool playing_ = false;
    Clock::time_point playStart_;
    std::string file_;
    debug::ScopedCapture debug_;
    std::vector<Seen> seen_;
};

// Reopening is retried every tenth of a second here, so that audio comes back
// as soon as the server does; the gap is then the server's absence.
TEST_F(SoundServerOutage, aServerStoppedForThreeSecondsLeavesAGapOfThatLengthAndTheLiveAudioAfterIt)
{
    play();
    runNoting(1000); // the playback first: an idle monitor starts late
    wavein::ReopenPolicy policy;
    policy.retryDelays = {100ms};
    record(policy);
    runNoting(3000);
    const std::uint64_t lostBefore = wavein::framesLostSinceStart();

    ASSERT_TRUE(serverCommand("stop"));
    const auto stopped = Clock::now();
    stopPlaying();
    const std::optional<Seen> failed = runUntilSeen(prefix() + "the sound input failed (", 3000);
    ASSERT_TRUE(failed) << "no failure line";
    EXPECT_LT(std::chrono::duration<double>(failed->at - stopped).count(), 1.0);
    runNoting(static_cast<int>(3000 - 1000 * secondsSince(stopped)));

    closeToCapture();
    ASSERT_TRUE(startServer());
    play();
    runNoting(300);
    openToCapture();
    const auto restarted = Clock::now();
    const std::optional<Seen> back = runUntilSeen(prefix() + "the sound input is back after ", 5000);
    ASSERT_TRUE(back) << "no return line";
    // The next attempt (a tenth of a second) opens the server once it can be
    // reached; its monitor may take a second or two to begin. The line comes
    // with the first audio: before any of it has reached the log (below).
    EXPECT_LT(std::chrono::duration<double>(back->at - restarted).count(), 2.5);
    runNoting(2000);
    ASSERT_EQ(call("RecordStop").value, Variant::i2(-1));

    std::smatch m;
    ASSERT_TRUE(std::regex_match(back->line, m, std::regex(".*back after ([0-9.]+) s; ([0-9]+) frames lost\n")))
        << back->line;
    const double downSeconds = std::stod(m[1]);
    const std::uint64_t framesLost = std::stoull(m[2]);
    EXPECT_NEAR(downSeconds, static_cast<double>(framesLost) / kRate, 0.06);
    EXPECT_GT(downSeconds, 3.0);
    EXPECT_LT(downSeconds, 6.0);
    EXPECT_EQ(wavein::framesLostSinceStart() - lostBefore, framesLost) << "the gap is counted once";
    std::vector<std::string> lines;
    for (const Seen& s : seen_)
        lines.push_back(s.line);
    EXPECT_EQ(lines, (std::vector<std::string>{failed->line, back->line})) << "two lines, no other loss";

    // Before the gap, the counter one by one; after it, possibly the silence
    // the new server's sink played before the playback reached it, then the
    // counter again at the number live then: the jump is the time missing.
    auto wav = readWav(file_);
    ASSERT_TRUE(wav);
    const std::vector<CounterRun> runs = runsOf(countersignal::counters(wav->audio));
    ASSERT_GE(runs.size(), 2u);
    std::size_t at = 0;
    while (at < runs.size() && runs[at].first == 0 && runs[at].last == 0)
        ++at; // silence of the monitor before the first playback reached it, if any
    ASSERT_LT(at + 1, runs.size());
    const CounterRun& before = runs[at];
    EXPECT_GT(before.end - before.begin, static_cast<std::size_t>(1.5 * kRate)) << "the audio before the stop";
    std::size_t next = at + 1;
    std::size_t silence = 0;
    while (next < runs.size() && runs[next].first == 0 && runs[next].last == 0)
        silence += runs[next].end - runs[next].begin, ++next;
    ASSERT_EQ(next + 1, runs.size()) << "one gap, and one run of the counter after it";
    const CounterRun& after = runs[next];
    EXPECT_LT(silence, static_cast<std::size_t>(0.5 * kRate));
    EXPECT_GT(after.end - after.begin, static_cast<std::size_t>(1.5 * kRate)) << "the audio after the return";
    const double jump = static_cast<double>(after.first - before.last - 1);
    // The first audio after the return goes to the file with its buffer, so
    // the line and that audio come together: the line is written by the time
    // half a second of it is there.
    EXPECT_LE(back->audioInFile, 4 * (after.begin + kRate / 2)) << "the return is said with its audio in the log";
    EXPECT_NEAR(jump, static_cast<double>(framesLost + silence), 0.3 * kRate)
        << "the frames after the gap are the live ones, and the gap is what was counted";
}

// A server that stays away: the attempts go on (every 50 ms here) with a
// reminder at most once a (scaled) minute of one second, a stop while it is
// away returns at once with the loss so far, and recording goes on once the
// server is back.
TEST_F(SoundServerOutage, aServerThatStaysAwayIsRetriedWithOneLineAMinuteAndRecordingGoesOnWhenItReturns)
{
    play();
    runNoting(1000);
    wavein::ReopenPolicy policy;
    policy.retryDelays = {50ms};
    policy.reminder = 1000ms;
    record(policy);
    runNoting(1500);

    ASSERT_TRUE(serverCommand("stop"));
    stopPlaying();
    ASSERT_TRUE(runUntilSeen(prefix() + "the sound input failed (", 3000));
    runNoting(4200);
    std::vector<Clock::time_point> reminders;
    for (const Seen& s : seen_) {
        if (s.line.rfind(prefix() + "the sound input is still down after ", 0) == 0)
            reminders.push_back(s.at);
        else
            EXPECT_EQ(s.line.rfind(prefix() + "the sound input failed (", 0), 0u) << s.line;
    }
    // About one a second of the 4.2 s after the failure, never two close together.
    EXPECT_GE(reminders.size(), 3u);
    EXPECT_LE(reminders.size(), 5u);
    for (std::size_t i = 1; i < reminders.size(); ++i)
        EXPECT_GT(std::chrono::duration<double>(reminders[i] - reminders[i - 1]).count(), 0.8);

    closeToCapture();
    ASSERT_TRUE(startServer());
    play();
    runNoting(300);
    openToCapture();
    ASSERT_TRUE(runUntilSeen(prefix() + "the sound input is back after ", 5000, seen_.size()));
    const auto sizeBack = std::filesystem::file_size(file_);
    runNoting(2500);
    EXPECT_GT(std::filesystem::file_size(file_), sizeBack + kRate * 4) << "recording goes on";

    // Away again, and stopped while away: the stop does not wait for the
    // attempts, and the loss up to the stop is said as the input's.
    ASSERT_TRUE(serverCommand("stop"));
    stopPlaying();
    ASSERT_TRUE(runUntilSeen(prefix() + "the sound input failed (", 3000, seen_.size()));
    runNoting(1000);
    const std::uint64_t lostBefore = wavein::framesLostSinceStart();
    const auto stopping = Clock::now();
    ASSERT_EQ(call("RecordStop").value, Variant::i2(-1));
    EXPECT_LT(secondsSince(stopping), 1.0) << "the stop waits for no reopen";
    const std::uint64_t lost = wavein::framesLostSinceStart() - lostBefore;
    EXPECT_GT(lost, static_cast<std::uint64_t>(1.0 * kRate));
    EXPECT_LT(lost, static_cast<std::uint64_t>(3.0 * kRate));
    EXPECT_EQ(debug_.warnings().back(),
              prefix() + std::to_string(lost) + " frames the sound input could not keep\n");
    auto wav = readWav(file_);
    ASSERT_TRUE(wav) << "the log is a valid file";
}

} // namespace
