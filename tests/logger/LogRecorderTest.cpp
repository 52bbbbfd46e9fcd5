// Logs end to end over the real capture control: names, the stop, the
// rollover on length and on space, closing and re-entrant requests.

#include "platform/debug/DebugOutput.h"
#include "tests/logger/LoggerFixture.h"

#include <QLabel>

#include <fstream>
#include <QPushButton>
#include <QTimer>

namespace {

using LogRecorder = LoggerFixture;
using namespace logger;

const QDateTime k14_30_05(QDate(1996, 6, 12), QTime(14, 30, 5));

TEST_F(LogRecorder, aLogIsNamedByItsStartAndRenamedAtItsStop)
{
    clock_.setNow(k14_30_05);
    recorder_->requestStart();
    EXPECT_TRUE(control_->recording());
    EXPECT_EQ(control_->fileName(), (logFolder('C') / "960612143005 .wav").string());
    EXPECT_EQ(logFiles('C'), (std::vector<std::string>{"960612143005 .wav"}));
    EXPECT_EQ(state_.recordingDrive, "C:");
    EXPECT_TRUE(recorder_->elapsedTimer()->isActive());

    device_.deliver(std::string(3000, 'a'));
    clock_.advance((4 * 60 + 57) * 1000); // 14:35:02
    recorder_->requestStop();
    EXPECT_FALSE(control_->recording());
    EXPECT_EQ(control_->fileName(), "");
    EXPECT_FALSE(recorder_->elapsedTimer()->isActive());
    EXPECT_EQ(logFiles('C'), (std::vector<std::string>{"960612143005  - 143502.wav"}));
    ASSERT_EQ(state_.logCatalog.size(), 1u); // listed after the stop
    EXPECT_EQ(state_.logCatalog[0].name, "960612143005  - 143502.wav");
    EXPECT_EQ(loads_, std::vector<bool>{false});
    EXPECT_EQ(std::filesystem::file_size(logFolder('C') / "960612143005  - 143502.wav"), 44u + 3000u);
}

TEST_F(LogRecorder, aLogAcrossMidnightKeepsItsStartDate)
{
    clock_.setNow(QDateTime(QDate(1996, 6, 12), QTime(23, 59, 30)));
    recorder_->requestStart();
    clock_.advance((10 * 60 + 30) * 1000);
    recorder_->requestStop();
    EXPECT_EQ(logFiles('C'), (std::vector<std::string>{"960612235930  - 001000.wav"}));
}

TEST_F(LogRecorder, startAndStopDoNothingInTheWrongState)
{
    EXPECT_TRUE(recorder_->StopLog());
    EXPECT_TRUE(logFiles('C').empty());
    recorder_->requestStart();
    const auto files = logFiles('C');
    clock_.advance(5000);
    recorder_->requestStart(); // still runs the drive choice, starts nothing new
    EXPECT_EQ(logFiles('C'), files);
    EXPECT_EQ(device_.openDevices(), 1u);
    recorder_->StartNewLog(""); // no drive had room
    EXPECT_EQ(logFiles('C'), files);
}

TEST_F(LogRecorder, aLogRollsOverAtItsMaximumLength)
{
    state_.maxTime = 1;
    state_.currentBytesPerSecond = 8000;
    clock_.setNow(k14_30_05);
    recorder_->requestStart();
    // Ticks every 501 ms: at 59.619 s the log is still within its minute.
    for (int tick = 1; tick <= 119; ++tick) {
        clock_.advance(501);
        recorder_->elapsedTick();
    }
    EXPECT_EQ(logFiles('C').size(), 1u);
    clock_.advance(501); // 60.120 s: the first tick past the minute
    recorder_->elapsedTick();
    EXPECT_EQ(logFiles('C'), (std::vector<std::string>{"960612143005  - 143105.wav", "960612143105 .wav"}));
    EXPECT_TRUE(control_->recording());
    EXPECT_TRUE(recorder_->elapsedTimer()->isActive());
}

TEST_F(LogRecorder, aLogRollsOverWhenItsDriveRunsLow)
{
    // 22050 Hz, 16 bits, stereo: 88,200 bytes a second; 20,000,000 bytes free
    // at the start leave the 10,000,000-byte reserve after about 113.4 s.
    state_.currentBytesPerSecond = 88200;
    drives_.setFreeBytes('C', 20'000'000);
    drives_.setFreeBytes('D', 0);
    state_.goodDrives = {"C:", "D:"};
    recorder_->requestStart();
    EXPECT_EQ(state_.logStartFreeBytes, 20'000'000);
    clock_.advance(113'300);
    recorder_->elapsedTick();
    EXPECT_TRUE(control_->recording());
    EXPECT_EQ(logFiles('C').size(), 1u);
    clock_.advance(200); // 113.5 s
    recorder_->elapsedTick();
    // The drive still shows 20 MB free, so the next log goes there again.
    EXPECT_EQ(logFiles('C').size(), 2u);
    EXPECT_TRUE(control_->recording());
}

TEST_F(LogRecorder, theElapsedTimeSurvivesAWrapOfTheMillisecondCounter)
{
    state_.maxTime = 1;
    clock_.setMilliseconds(0xFFFFFFFFu - 1000);
    recorder_->requestStart();
    clock_.advance(30'000); // the counter wraps here
    recorder_->elapsedTick();
    EXPECT_EQ(logFiles('C').size(), 1u); // 30 s: no rollover
    clock_.advance(31'000);
    recorder_->elapsedTick();
    EXPECT_EQ(logFiles('C').size(), 2u);
}

TEST_F(LogRecorder, closingStopsAndNamesTheLog)
{
    clock_.setNow(k14_30_05);
    recorder_->requestStart();
    clock_.advance((4 * 60 + 57) * 1000);
    recorder_->closeWindow();
    EXPECT_FALSE(control_->recording());
    EXPECT_EQ(logFiles('C'), (std::vector<std::string>{"960612143005  - 143502.wav"}));
    recorder_->requestStart(); // nothing starts while the window closes
    EXPECT_FALSE(control_->recording());
}

TEST_F(LogRecorder, closingWhileIdleChangesNoName)
{
    makeLog('C', "960612090000 .wav");
    recorder_->closeWindow();
    EXPECT_EQ(logFiles('C'), (std::vector<std::string>{"960612090000 .wav"}));
}

TEST_F(LogRecorder, aFinishedNameThatExistsIsNotReplaced)
{
    clock_.setNow(k14_30_05);
    recorder_->requestStart();
    makeLog('C', "960612143005  - 143005.wav", 7); // appears while the log runs
    recorder_->requestStop();
    EXPECT_EQ(logFiles('C'), (std::vector<std::string>{"960612143005  - 143005.wav", "960612143005 .wav"}));
    EXPECT_EQ(std::filesystem::file_size(logFolder('C') / "960612143005  - 143005.wav"), 7u);
}

TEST_F(LogRecorder, aLinkAtTheFinishedNameIsNotReplaced)
{
    clock_.setNow(k14_30_05);
    std::filesystem::create_directories(logFolder('C'));
    const std::filesystem::path link = logFolder('C') / "960612143005  - 143005.wav";
    std::filesystem::create_symlink(dir_.filePath("nowhere").toStdString(), link);
    recorder_->requestStart();
    recorder_->requestStop();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), dir_.filePath("nowhere").toStdString());
    EXPECT_TRUE(std::filesystem::is_regular_file(logFolder('C') / "960612143005 .wav"));
    EXPECT_FALSE(std::filesystem::exists(dir_.filePath("nowhere").toStdString()));
}

TEST_F(LogRecorder, requestsDuringAStopRunAfterItAndNeverStartASecondLog)
{
    recorder_->requestStart();
    int startsAsked = 0;
    onYield_ = [&] {
        if (startsAsked++ < 3)
            recorder_->requestStart(); // a trigger or a command while the stop yields
    };
    recorder_->requestStop();
    onYield_ = nullptr;
    // The start that was asked during the stop ran once the stop had finished,
    // in the next second: the log before began in this one.
    EXPECT_FALSE(control_->recording());
    passSecond();
    EXPECT_TRUE(control_->recording());
    EXPECT_EQ(device_.openDevices(), 1u);
    std::size_t recordingNames = 0;
    for (const auto& name : logFiles('C'))
        recordingNames += name.size() == 17;
    EXPECT_EQ(recordingNames, 1u);
}

TEST_F(LogRecorder, aStartTheControlRefusesLeavesTheLoggerIdle)
{
    device_.failOpen(wavein::MMSYSERR_NODRIVER);
    recorder_->requestStart();
    EXPECT_FALSE(control_->recording());
    EXPECT_FALSE(recorder_->elapsedTimer()->isActive());
    EXPECT_TRUE(logFiles('C').empty());
}

TEST_F(LogRecorder, aTickDuringAStopIsSkipped)
{
    state_.maxTime = 1;
    recorder_->requestStart();
    onYield_ = [&] {
        clock_.advance(2 * 60 * 1000); // past the log's length
        recorder_->elapsedTick();
    };
    recorder_->requestStop();
    onYield_ = nullptr;
    EXPECT_FALSE(control_->recording());
    EXPECT_EQ(logFiles('C').size(), 1u); // the stopped log only, finished
    EXPECT_EQ(logFiles('C')[0].size(), 26u);
    EXPECT_EQ(recorder_->state(), RecorderState::Idle);
}

TEST_F(LogRecorder, closingDuringARolloverStartsNoNextLog)
{
    state_.maxTime = 1;
    recorder_->requestStart();
    bool closed = false;
    onYield_ = [&] {
        if (!closed) {
            closed = true;
            recorder_->closeWindow();
            recorder_->requestStart(); // dropped: the window is closing
        }
    };
    clock_.advance(61'000);
    recorder_->elapsedTick();
    onYield_ = nullptr;
    EXPECT_TRUE(recorder_->isClosing());
    EXPECT_FALSE(control_->recording());
    const auto files = logFiles('C');
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].size(), 26u);
    EXPECT_EQ(device_.openDevices(), 0u);
}

TEST_F(LogRecorder, aRolloverWithNoDriveLeftEndsIdleAfterSayingSo)
{
    state_.maxTime = 1;
    state_.autoDelete = 0;
    attachPanel();
    recorder_->requestStart();
    drives_.setFreeBytes('C', 0);
    clock_.advance(61'000);
    recorder_->elapsedTick();
    EXPECT_FALSE(control_->recording());
    EXPECT_EQ(recorder_->state(), RecorderState::Idle);
    EXPECT_FALSE(recorder_->elapsedTimer()->isActive());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].title, "NO MORE SPACE");
    EXPECT_TRUE(panel_->btnStart->isEnabled());
    EXPECT_EQ(logFiles('C').size(), 1u);
}

TEST_F(LogRecorder, closingLeavesThePanelAndTheFileNameAsTheyAre)
{
    attachPanel();
    recorder_->requestStart();
    const std::string recordingPath = control_->fileName();
    recorder_->closeWindow();
    EXPECT_FALSE(control_->recording());
    EXPECT_EQ(control_->fileName(), recordingPath);
    EXPECT_TRUE(panel_->btnStop->isEnabled());
    EXPECT_EQ(refreshes_, 0);
    EXPECT_TRUE(recorder_->elapsedTimer()->isActive()) << "its ticks are dropped while closing";
    clock_.advance(2 * 60 * 60 * 1000);
    recorder_->elapsedTick();
    EXPECT_EQ(panel_->lblElapsed->text(), "00:00:00");
    EXPECT_EQ(logFiles('C').size(), 1u);
}

// Starts and stops faster than one a second: a start in the second of the
// last log's start waits for the next second, a stop meanwhile cancels it, so
// no log overwrites another and no name runs ahead of its real start.
TEST_F(LogRecorder, startsFasterThanOneASecondAreCoalescedAndNeverNamedAhead)
{
    clock_.setNow(k14_30_05);
    recorder_->requestStart();
    device_.deliver(std::string(1000, 'a'));
    recorder_->requestStop();
    recorder_->requestStart(); // waits: 14:30:05 is taken
    EXPECT_FALSE(control_->recording());
    EXPECT_EQ(recorder_->state(), RecorderState::Starting);
    recorder_->requestStop(); // cancels the waiting start
    EXPECT_EQ(recorder_->state(), RecorderState::Idle);
    passSecond();
    EXPECT_FALSE(control_->recording());
    recorder_->requestStart(); // 14:30:06 is free
    recorder_->requestStart(); // coalesced with the running log
    ASSERT_TRUE(control_->recording());
    device_.deliver(std::string(2000, 'a'));
    recorder_->requestStop();
    recorder_->requestStart();
    recorder_->requestStart();
    passSecond(); // the waiting start begins at 14:30:07, once
    ASSERT_TRUE(control_->recording());
    EXPECT_EQ(control_->fileName(), (logFolder('C') / "960612143007 .wav").string());
    device_.deliver(std::string(3000, 'a'));
    recorder_->requestStop();
    EXPECT_EQ(logFiles('C'), (std::vector<std::string>{"960612143005  - 143005.wav", "960612143006  - 143006.wav",
                                                        "960612143007  - 143007.wav"}));
    EXPECT_EQ(std::filesystem::file_size(logFolder('C') / "960612143005  - 143005.wav"), 44u + 1000u);
    EXPECT_EQ(std::filesystem::file_size(logFolder('C') / "960612143006  - 143006.wav"), 44u + 2000u);
    EXPECT_EQ(std::filesystem::file_size(logFolder('C') / "960612143007  - 143007.wav"), 44u + 3000u);
    EXPECT_EQ(device_.openDevices(), 0u);
}

TEST_F(LogRecorder, aStartNeverTakesTheStampOfAFileInTheFolder)
{
    // An abandoned log (the program ended without its stop) keeps its recording
    // name; a start in its second must not truncate it. Nor may a start take
    // the second of a listed log, whose name the new log could end with. The
    // start waits for a free second rather than naming itself ahead.
    clock_.setNow(k14_30_05);
    makeLog('C', "960612143005 .wav", 5000);
    makeLog('C', "960612143006  - 150000.wav", 6000);
    rescanLogList(); // as the program lists its logs when it starts
    recorder_->requestStart();
    EXPECT_FALSE(control_->recording());
    passSecond();
    EXPECT_FALSE(control_->recording());
    passSecond();
    ASSERT_TRUE(control_->recording());
    EXPECT_EQ(control_->fileName(), (logFolder('C') / "960612143007 .wav").string());
    EXPECT_EQ(clock_.now().time(), QTime(14, 30, 7));
    recorder_->requestStop();
    EXPECT_EQ(std::filesystem::file_size(logFolder('C') / "960612143005 .wav"), 5000u);
    EXPECT_EQ(std::filesystem::file_size(logFolder('C') / "960612143006  - 150000.wav"), 6000u);
    EXPECT_EQ(logFiles('C').size(), 3u);
}

// A log folder that cannot be made (a file stands in its place) is no start:
// the panel stays idle, a warning says why, and the rest goes on. A folder
// that was only removed is made again before the log starts.
TEST_F(LogRecorder, aStartWhoseFolderCannotBeMadeLeavesTheLoggerIdleAndSaysWhy)
{
    attachPanel();
    clock_.setNow(k14_30_05);
    std::filesystem::remove_all(logFolder('C'));
    std::ofstream(logFolder('C')) << "not a folder";
    debug::ScopedCapture debugLines;
    recorder_->requestStart();
    EXPECT_FALSE(control_->recording());
    EXPECT_EQ(recorder_->state(), RecorderState::Idle);
    EXPECT_FALSE(recorder_->elapsedTimer()->isActive());
    EXPECT_FALSE(panel_->runnerTimer()->isActive());
    EXPECT_TRUE(panel_->btnStart->isEnabled());
    EXPECT_FALSE(panel_->btnStop->isEnabled());
    EXPECT_TRUE(boxes_.empty());
    const auto warnings = debugLines.warnings();
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "StartNewLog: no log is recorded on C: (the log folder C:\\Veldoran Log Data cannot be made)\n");
    EXPECT_EQ(warnings[1].rfind("Recording stopped: the log folder C:\\Veldoran Log Data cannot be made;", 0), 0u)
        << warnings[1];
    EXPECT_EQ(device_.openDevices(), 0u);

    // Removed only: the start makes it again.
    std::filesystem::remove(logFolder('C'));
    recorder_->requestStart();
    EXPECT_TRUE(control_->recording());
    EXPECT_EQ(logFiles('C'), (std::vector<std::string>{"960612143005 .wav"}));
}

TEST_F(LogRecorder, aRolloverIntoAFolderThatCannotBeMadeEndsTheRecordingAndSaysWhy)
{
    attachPanel();
    state_.currentBytesPerSecond = 88200;
    state_.goodDrives = {"C:", "D:"};
    drives_.setFreeBytes('C', 20'000'000);
    recorder_->requestStart();
    ASSERT_TRUE(control_->recording());
    drives_.setFreeBytes('C', 0); // C: is full: the next log goes to D:
    std::filesystem::remove_all(logFolder('D'));
    std::ofstream(logFolder('D')) << "not a folder";
    debug::ScopedCapture debugLines;
    clock_.advance(113'500);
    recorder_->elapsedTick();
    EXPECT_FALSE(control_->recording());
    EXPECT_EQ(recorder_->state(), RecorderState::Idle);
    EXPECT_FALSE(recorder_->elapsedTimer()->isActive());
    EXPECT_TRUE(panel_->btnStart->isEnabled());
    ASSERT_EQ(logFiles('C').size(), 1u);
    EXPECT_EQ(logFiles('C')[0].size(), 26u) << "the log before is finished";
    EXPECT_EQ(debugLines.warnings().size(), 2u); // the start's, and the recording's stop
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(device_.openDevices(), 0u);
}

// A start request while a log runs (a scheduler's, a trigger's) changes
// nothing but running the drive choice: it shows no box, so no box can keep the
// running log from its length and its reserve.
TEST_F(LogRecorder, aStartWhileALogRunsShowsNoBoxThatCouldHoldTheLog)
{
    attachPanel();
    state_.maxTime = 1;
    state_.autoDelete = 0;
    clock_.setNow(k14_30_05);
    recorder_->requestStart();
    drives_.setFreeBytes('C', 0); // no drive has room now
    onBox_ = [&] {
        // The operator leaves the box open for five minutes; the timer ticks.
        for (int tick = 0; tick < 600; ++tick) {
            clock_.advance(501);
            recorder_->elapsedTick();
        }
    };
    recorder_->requestStart();
    onBox_ = nullptr;
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(control_->recording());
    EXPECT_EQ(recorder_->state(), RecorderState::Recording);
    EXPECT_TRUE(recorder_->elapsedTimer()->isActive());
    EXPECT_EQ(logFiles('C'), (std::vector<std::string>{"960612143005 .wav"}));
    EXPECT_EQ(device_.openDevices(), 1u);
    clock_.advance(30'000);
    recorder_->elapsedTick();
    EXPECT_EQ(panel_->lblElapsed->text(), "00:00:30");
}

// The drive choice of a start request while a log runs yields while it deletes
// old logs; a tick meanwhile still rolls the running log over at its length.
TEST_F(LogRecorder, aTickDuringTheDriveChoiceOfAStartWhileALogRunsRollsTheLogOver)
{
    attachPanel();
    state_.maxTime = 1;
    makeLog('C', "960612090000  - 091000.wav", 12'000'000);
    ASSERT_TRUE(rescanLogList());
    clock_.setNow(k14_30_05);
    recorder_->requestStart();
    drives_.setFreeBytes('C', 1'000'000); // other files took the room
    bool ticked = false;
    onYield_ = [&] {
        if (ticked || drives_.fileExists(state_.logCatalog.front().path))
            return;
        ticked = true;
        drives_.setFreeBytes('C', 13'000'000); // the old log's space is back
        clock_.advance(61'000);
        recorder_->elapsedTick();
    };
    recorder_->requestStart();
    onYield_ = nullptr;
    ASSERT_TRUE(ticked);
    EXPECT_TRUE(control_->recording());
    EXPECT_EQ(recorder_->state(), RecorderState::Recording);
    EXPECT_EQ(logFiles('C'), (std::vector<std::string>{"960612143005  - 143106.wav", "960612143106 .wav"}));
    EXPECT_EQ(device_.openDevices(), 1u);
    EXPECT_TRUE(recorder_->elapsedTimer()->isActive());
    EXPECT_TRUE(panel_->btnStop->isEnabled());
    EXPECT_TRUE(boxes_.empty());
}

// tmrElapsed is the recorder's: it runs exactly while a log is shown as
// recording, whether the window's panel is there or not.
class LogRecorderTimer : public LoggerFixture, public testing::WithParamInterface<bool> {
protected:
    bool withPanel() const { return GetParam(); }
};

TEST_P(LogRecorderTimer, runsWhileALogRuns)
{
    if (withPanel())
        attachPanel();
    QTimer* timer = recorder_->elapsedTimer();
    EXPECT_EQ(timer->interval(), 501);
    EXPECT_FALSE(timer->isActive());

    state_.maxTime = 1;
    recorder_->requestStart();
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(recorder_->state(), RecorderState::Recording);
    clock_.advance(30'500);
    recorder_->elapsedTick();
    EXPECT_TRUE(timer->isActive());
    if (withPanel()) {
        EXPECT_TRUE(panel_->btnStop->isEnabled());
        EXPECT_EQ(panel_->lblDrive->text(), "Drive C:");
        EXPECT_EQ(panel_->lblElapsed->text(), "00:00:30");
    }

    clock_.advance(31'000); // past the minute: the next log
    recorder_->elapsedTick();
    EXPECT_EQ(logFiles('C').size(), 2u);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(recorder_->state(), RecorderState::Recording);

    recorder_->requestStop();
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(recorder_->state(), RecorderState::Idle);
    if (withPanel()) {
        EXPECT_TRUE(panel_->btnStart->isEnabled());
    }

    device_.failOpen(wavein::MMSYSERR_NODRIVER);
    clock_.advance(1000); // a second on from the last log's start
    recorder_->requestStart();
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(recorder_->state(), RecorderState::Idle);
    if (withPanel()) {
        EXPECT_TRUE(panel_->btnStart->isEnabled());
    }
}

INSTANTIATE_TEST_SUITE_P(Panel, LogRecorderTimer, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "WithThePanel" : "WithoutAPanel");
});

} // namespace
