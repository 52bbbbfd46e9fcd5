// The first log after a change of format, through the real sound server: the
// server plays the counter signal into its null sink and the control records
// the sink's monitor. A log of another format closes the device for real (no
// stream goes on across a format), so the next log is a device opened afresh:
// it must begin with the audio live at its start, hold none from before the
// change and none twice, and the logs after it must follow it frame for frame.

#include "capture/tests/ControlFixture.h"
#include "capture/tests/CounterSignal.h"
#include "capture/tests/OwnAlsaInput.h"
#include "capture/tests/ThreadSanitizerAndPulse.h"
#include "capture/tests/WavReader.h"

#include <QProcess>

#include <chrono>
#include <optional>

using namespace automation;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = 44100;

struct OtherFormat {
    const char* name;
    int rate, bits, channels;
};

// A log as recorded: its counter values, and its start and stop on the clock
// of the playback (seconds since the counter's first frame was played).
struct Log {
    std::vector<std::uint32_t> values;
    double start = 0, stop = 0;
    // How long after it was played the log's first frame was recorded: the
    // same for every log of one stream, and larger for a log that begins with
    // audio from before its start.
    double lag() const { return start - static_cast<double>(values.front()) / kRate; }
};

class FormatChange : public ControlFixture {
protected:
    void SetUp() override
    {
        if (const char* why = capturetests::whyNotThroughTestSoundServer())
            GTEST_SKIP() << why;
        ASSERT_TRUE(dir_.isValid());
        useAlsaDefault("{ type pulse device veldoran_output.monitor }");
        input_.emplace();
        ControlFixture::SetUp();

        // The playback first, with a short latency so that the sink and its
        // monitor run in short blocks: an idle monitor starts late.
        const std::string raw = tempPath("counter.raw");
        countersignal::writeCounter(raw, 0, 90 * kRate);
        player_.start("pacat", {"--playback", "--device=veldoran_output", "--format=s16le", "--rate=44100",
                                "--channels=2", "--latency-msec=50", "--raw", QString::fromStdString(raw)});
        ASSERT_TRUE(player_.waitForStarted(5000));
        played_ = Clock::now();
        processEvents(1000);
    }

    void TearDown() override
    {
        ControlFixture::TearDown();
        input_.reset();
        if (player_.state() != QProcess::NotRunning) {
            player_.kill();
            player_.waitForFinished(5000);
        }
    }

    double now() const { return std::chrono::duration<double>(Clock::now() - played_).count(); }

    // A log of `ms` in the given format, as the logger starts and stops one.
    std::optional<WavContents> record(int rate, int bits, int channels, int ms, double* start = nullptr,
                                      double* stop = nullptr)
    {
        const std::string file = tempPath("log" + std::to_string(++logs_) + ".wav");
        putRecording(file, rate, bits, channels);
        if (start)
            *start = now();
        EXPECT_EQ(call("RecordStart").value, Variant::i2(-1));
        processEvents(ms);
        EXPECT_EQ(call("RecordStop").value, Variant::i2(-1));
        if (stop)
            *stop = now();
        return readWav(file);
    }

    // A log of the counter's own format.
    Log recordCounter(int ms)
    {
        Log log;
        const std::optional<WavContents> wav = record(kRate, 16, 2, ms, &log.start, &log.stop);
        EXPECT_TRUE(wav && wav->sampleRate == kRate && wav->channels == 2);
        if (wav)
            log.values = countersignal::counters(wav->audio);
        return log;
    }

    std::optional<OwnAlsaInput> input_;
    QProcess player_;
    Clock::time_point played_;
    int logs_ = 0;
};

TEST_F(FormatChange, theFirstLogAfterAChangeBeginsWithTheLiveAudioAndTheLogsAfterItFollowFrameForFrame)
{
    recordCounter(1500); // the stream's first log, which may begin before the monitor does
    const Log before = recordCounter(1500);
    ASSERT_FALSE(before.values.empty());

    for (const OtherFormat& other : {OtherFormat{"from 8-bit mono", kRate, 8, 1},
                                     OtherFormat{"from another rate", 22050, 16, 2}}) {
        SCOPED_TRACE(other.name);
        ASSERT_TRUE(record(other.rate, other.bits, other.channels, 1500));
        const Log first = recordCounter(3000);
        const Log next = recordCounter(1500);
        ASSERT_FALSE(first.values.empty());
        ASSERT_FALSE(next.values.empty());

        EXPECT_NEAR(first.lag(), before.lag(), 0.1) << "the first frame is not the one live at the start";
        EXPECT_EQ(countersignal::firstBreak(first.values), first.values.size()) << "a break inside the log";
        EXPECT_NEAR(static_cast<double>(first.values.size()) / kRate, first.stop - first.start, 0.15)
            << "the log holds more or less audio than the time it recorded";
        EXPECT_EQ(next.values.front(), first.values.back() + 1) << "the next log does not go on from it";
    }
}

} // namespace
