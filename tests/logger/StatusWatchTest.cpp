// The logger's status as StatusWatch keeps it, over the real capture control
// and a wave-input device the test feeds: the rest of a log that rolled over
// is measured before the next log, and a rollover held up by its "NO MORE
// SPACE" box shows no log while the box waits; InputOk follows the audio that
// reaches the log.

#include "tests/logger/LoggerFixture.h"

#include "logger/InputLevel.h"
#include "logger/StatusWatch.h"

#include <QTimer>

#include <string>
#include <vector>

namespace {

// `seconds` of 8000 Hz 8-bit mono (the control's default format).
std::string silence(double seconds)
{
    return std::string(static_cast<std::size_t>(seconds * 8000), '\x80');
}
std::string fullScaleSquare(double seconds)
{
    std::string bytes(static_cast<std::size_t>(seconds * 8000), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (i / 20) % 2 ? '\xFF' : '\0';
    return bytes;
}

using StatusWatch = LoggerFixture;

TEST_F(StatusWatch, theRestOfALogThatRolledOverIsMeasuredBeforeTheNextLog)
{
    state_.maxTime = 1;
    logger::StatusWatch watch(*ctx_, *recorder_);
    recorder_->requestStart();
    ASSERT_TRUE(control_->recording());
    const std::string first = control_->fileName();

    // A second of silence reaches the log; half a second of a full-scale
    // square waits in the control's next buffer until the rollover's stop.
    device_.deliver(silence(1.0) + fullScaleSquare(0.5));
    processEvents(50);
    watch.refresh();
    EXPECT_EQ(watch.status().currentLog, first);
    EXPECT_EQ(watch.status().peak, logger::InputLevel::kSilenceDbfs);
    EXPECT_EQ(watch.status().silentSeconds, 1u);

    clock_.advance(61'000);
    recorder_->elapsedTick();
    ASSERT_TRUE(control_->recording());
    ASSERT_NE(control_->fileName(), first);
    device_.deliver(silence(1.0));
    processEvents(50);
    watch.refresh();
    // The square ended the first log: the silence since is the second log's
    // one second, not the two seconds of silence the two logs hold.
    EXPECT_EQ(watch.status().currentLog, control_->fileName());
    EXPECT_EQ(watch.status().silentSeconds, 1u);
    device_.deliver(silence(1.0));
    processEvents(50);
    watch.refresh();
    EXPECT_EQ(watch.status().silentSeconds, 2u);
}

TEST_F(StatusWatch, aRolloverHeldUpByItsNoMoreSpaceBoxShowsNoLogWhileTheBoxWaits)
{
    state_.maxTime = 1;
    state_.autoDelete = 0;
    logger::StatusWatch watch(*ctx_, *recorder_);
    std::vector<bool> announced; // Recording, as each change announced it
    QObject::connect(&watch, &logger::StatusWatch::changed,
                     [&](const core::LoggerStatus& status) { announced.push_back(status.recording); });
    recorder_->requestStart();
    processEvents(50);
    ASSERT_TRUE(watch.status().recording);

    core::LoggerStatus whileBoxWaits;
    onBox_ = [&] {
        // The operator leaves the box open; the window's events run meanwhile.
        processEvents(3200); // past the two refreshes a path may hold up
        whileBoxWaits = watch.status();
    };
    drives_.setFreeBytes('C', 0); // no drive has room
    drives_.setFreeBytes('D', 0);
    clock_.advance(61'000);
    recorder_->elapsedTick();
    onBox_ = nullptr;
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].title, "NO MORE SPACE");
    EXPECT_FALSE(whileBoxWaits.recording);
    EXPECT_EQ(whileBoxWaits.currentLog, "");
    EXPECT_EQ(whileBoxWaits.logStarted, 0);
    processEvents(50);
    EXPECT_FALSE(watch.status().recording);
    EXPECT_EQ(announced, (std::vector<bool>{true, false}));
}

TEST_F(StatusWatch, inputOkIsFalseAfterTwoSecondsWithoutAudioAndTrueWithTheNextAcrossARollover)
{
    state_.maxTime = 1;
    logger::StatusWatch watch(*ctx_, *recorder_);
    watch.timer()->stop(); // the test's refreshes only, at the fake clock's times
    std::vector<bool> announced; // InputOk, as each change announced it
    QObject::connect(&watch, &logger::StatusWatch::changed, [&](const core::LoggerStatus& status) {
        if (announced.empty() || announced.back() != status.inputOk)
            announced.push_back(status.inputOk);
    });
    EXPECT_TRUE(watch.status().inputOk) << "idle";
    recorder_->requestStart();
    ASSERT_TRUE(control_->recording());
    processEvents(50);

    struct Step {
        const char* what;
        double seconds;     // of audio delivered before the refresh
        int advanceMs;      // of the clock before the refresh
        bool rollOver;      // the log reaches its MaxTime and rolls over first
        bool inputOk;
    };
    const Step steps[] = {
        {"0.9 s into the recording, no audio yet", 0, 900, false, true},
        {"1.8 s into the recording, still none", 0, 900, false, true},
        {"2.7 s into the recording and no audio came", 0, 900, false, false},
        {"audio reaches the log", 1.0, 900, false, true},
        {"one refresh without audio", 0, 900, false, true},
        {"two refreshes, 1.8 s, without audio", 0, 900, false, true},
        {"2.7 s without audio", 0, 900, false, false},
        {"audio again", 1.0, 900, false, true},
        {"audio goes on", 1.0, 1000, false, true},
        {"the log rolls over, its last audio read at its end", 0, 1000, true, true},
        {"the next log gets the audio", 1.0, 1000, false, true},
        {"and goes on getting it", 1.0, 1000, false, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const std::string before = control_->fileName();
        if (step.rollOver) {
            // The last second waits in the control's buffer until the stop.
            device_.deliver(silence(0.5));
            processEvents(50);
            clock_.advance(61'000);
            recorder_->elapsedTick();
            ASSERT_TRUE(control_->recording());
            ASSERT_NE(control_->fileName(), before);
        }
        if (step.seconds > 0)
            device_.deliver(silence(step.seconds));
        processEvents(50);
        clock_.advance(step.advanceMs);
        watch.refresh();
        EXPECT_TRUE(watch.status().recording);
        EXPECT_EQ(watch.status().inputOk, step.inputOk);
    }
    EXPECT_EQ(announced, (std::vector<bool>{true, false, true, false, true}));

    recorder_->requestStop();
    processEvents(50);
    watch.refresh();
    EXPECT_FALSE(watch.status().recording);
    EXPECT_TRUE(watch.status().inputOk) << "idle";
}

} // namespace
