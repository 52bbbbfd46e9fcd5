// A recording that the program stopped, not the operator, resumes by itself:
// for each cause, one line when it stops, tries that say nothing new, "NO MORE
// SPACE" at most once, and one line when it resumes. The operator's stop is
// never undone.

#include "platform/debug/DebugOutput.h"
#include "tests/logger/LoggerFixture.h"

#include <QTimer>

#include <fstream>
#include <functional>
#include <ostream>

namespace {

using namespace logger;

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.rfind(prefix, 0) == 0;
}

int countStartingWith(const std::vector<std::string>& lines, const std::string& prefix)
{
    int n = 0;
    for (const std::string& line : lines)
        n += startsWith(line, prefix);
    return n;
}

class RecordingResumeTest : public LoggerFixture {
protected:
    void retry()
    {
        clock_.advance(10'000);
        emit recorder_->resume().retryDue();
    }
    // A log runs on C:, then rolls over past its length.
    void rollOver()
    {
        clock_.advance(61'000);
        recorder_->elapsedTick();
    }
};

struct Outage {
    const char* name;
    // Sets the cause up; `atRollover` makes it strike the next log of a
    // recording that runs, else the operator's start.
    std::function<void(RecordingResumeTest&)> cause;
    std::function<void(RecordingResumeTest&)> heal;
    bool atRollover;
    const char* why; // what the stop line says
    bool room;       // a cause of room: no box after the first, the room check runs
};

class RecordingResumes : public RecordingResumeTest, public testing::WithParamInterface<Outage> {};

void noRoom(RecordingResumeTest& t);

TEST_P(RecordingResumes, onceItsCauseHasPassed)
{
    const Outage& o = GetParam();
    state_.maxTime = 1;
    if (o.atRollover) {
        recorder_->requestStart();
        ASSERT_TRUE(control_->recording());
    }
    o.cause(*this);
    debug::ScopedCapture lines;
    if (o.atRollover)
        rollOver();
    else
        recorder_->requestStart();

    EXPECT_FALSE(control_->recording());
    EXPECT_EQ(recorder_->state(), RecorderState::Idle);
    EXPECT_TRUE(recorder_->resume().inOutage());
    EXPECT_TRUE(recorder_->resume().retryTimer()->isActive());
    EXPECT_EQ(recorder_->resume().roomTimer()->isActive(), o.room);
    const auto stopped = lines.warnings();
    ASSERT_EQ(countStartingWith(stopped, "Recording stopped: "), 1) << testing::PrintToString(stopped);
    EXPECT_NE(stopped.back().find(o.why), std::string::npos) << stopped.back();
    const std::size_t boxesAtStop = boxes_.size();
    EXPECT_EQ(boxesAtStop, o.room ? 1u : 0u);

    // The tries of an outage that goes on: nothing starts, the stop is not
    // said again, no box comes back, and after the first try nothing at all
    // is written.
    retry();
    const std::size_t afterFirstTry = lines.lines().size();
    retry();
    retry();
    EXPECT_FALSE(control_->recording());
    EXPECT_EQ(lines.lines().size(), afterFirstTry) << testing::PrintToString(lines.lines());
    EXPECT_EQ(boxes_.size(), boxesAtStop);

    o.heal(*this);
    retry();
    ASSERT_TRUE(control_->recording());
    EXPECT_EQ(recorder_->state(), RecorderState::Recording);
    EXPECT_FALSE(recorder_->resume().inOutage());
    EXPECT_FALSE(recorder_->resume().retryTimer()->isActive());
    EXPECT_FALSE(recorder_->resume().roomTimer()->isActive());
    const auto resumed = lines.warnings();
    EXPECT_EQ(countStartingWith(resumed, "Recording resumed on C: after "), 1) << testing::PrintToString(resumed);
    EXPECT_EQ(countStartingWith(resumed, "Recording stopped: "), 1);
}

void noRoom(RecordingResumeTest& t)
{
    t.drivesForTest().setFreeBytes('C', 0);
}

const Outage kOutages[] = {
    {"NoSoundInputAtTheStart", [](RecordingResumeTest& t) { t.deviceForTest().failOpen(wavein::MMSYSERR_NODRIVER); },
     [](RecordingResumeTest& t) { t.deviceForTest().failOpen(wavein::MMSYSERR_NOERROR); }, false,
     "The input device could not be opened.", false},
    {"NoSoundInputAtARollover",
     [](RecordingResumeTest& t) { t.deviceForTest().failOpen(wavein::MMSYSERR_NODRIVER); },
     [](RecordingResumeTest& t) { t.deviceForTest().failOpen(wavein::MMSYSERR_NOERROR); }, true,
     "The input device could not be opened.", false},
    {"NoRoomWithAutoDeleteOff",
     [](RecordingResumeTest& t) {
         t.stateForTest().autoDelete = 0;
         noRoom(t);
     },
     [](RecordingResumeTest& t) { t.drivesForTest().setFreeBytes('C', 1'000'000'000); }, false,
     "no selected drive has room for the next log", true},
    {"NoRoomWithAutoDeleteOnAtARollover",
     [](RecordingResumeTest& t) {
         t.stateForTest().autoDelete = 1;
         noRoom(t); // another program took the space: deleting the one log cannot make room
     },
     [](RecordingResumeTest& t) { t.drivesForTest().setFreeBytes('C', 1'000'000'000); }, true,
     "no selected drive has room for the next log", true},
    {"ALogFolderThatCannotBeMade",
     [](RecordingResumeTest& t) {
         std::filesystem::remove_all(t.logFolderForTest('C'));
         std::ofstream(t.logFolderForTest('C')) << "a file in its place";
     },
     [](RecordingResumeTest& t) { std::filesystem::remove(t.logFolderForTest('C')); }, false,
     "the log folder C:\\Veldoran Log Data cannot be made", false},
};

INSTANTIATE_TEST_SUITE_P(Outages, RecordingResumes, testing::ValuesIn(kOutages),
                         [](const testing::TestParamInfo<Outage>& info) { return std::string(info.param.name); });

TEST_F(RecordingResumeTest, roomThatComesBackResumesWithinASecondOfItsReturn)
{
    state_.autoDelete = 0;
    drives_.setFreeBytes('C', 0);
    recorder_->requestStart();
    ASSERT_TRUE(recorder_->resume().inOutage());
    processEvents(1100); // a check finds no room
    EXPECT_FALSE(control_->recording());
    drives_.setFreeBytes('C', 1'000'000'000);
    processEvents(1100);
    EXPECT_TRUE(control_->recording());
    EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(RecordingResumeTest, theOperatorsStopIsNeverUndone)
{
    // A stop while recording is no outage.
    debug::ScopedCapture lines;
    recorder_->requestStart();
    recorder_->requestStop();
    EXPECT_FALSE(recorder_->resume().inOutage());
    EXPECT_EQ(countStartingWith(lines.warnings(), "Recording stopped: "), 0);

    // A stop during an outage ends it: no try starts a log after it.
    device_.failOpen(wavein::MMSYSERR_NODRIVER);
    clock_.advance(1000);
    recorder_->requestStart();
    ASSERT_TRUE(recorder_->resume().inOutage());
    recorder_->requestStop();
    EXPECT_FALSE(recorder_->resume().inOutage());
    EXPECT_FALSE(recorder_->resume().retryTimer()->isActive());
    device_.failOpen(wavein::MMSYSERR_NOERROR);
    retry();
    EXPECT_FALSE(control_->recording());
    EXPECT_EQ(countStartingWith(lines.warnings(), "Recording resumed"), 0);
}

TEST_F(RecordingResumeTest, aLogWhoseFolderGoesIsFollowedAtOnceByOneInAFolderMadeAnew)
{
    recorder_->requestStart();
    device_.deliver(std::string(2000, 'a'));
    clock_.advance(5000);
    std::filesystem::rename(logFolder('C'), folderOf('C') / "renamed by hand");
    debug::ScopedCapture lines;
    recorder_->elapsedTick();
    ASSERT_TRUE(control_->recording());
    EXPECT_EQ(logFiles('C'), (std::vector<std::string>{"960612143010 .wav"}));
    EXPECT_EQ(countStartingWith(lines.warnings(), "The log C:\\Veldoran Log Data\\960612143005 .wav is no longer"), 1)
        << testing::PrintToString(lines.warnings());
    // What the log had recorded stays where the folder went.
    EXPECT_TRUE(std::filesystem::exists(folderOf('C') / "renamed by hand" / "960612143005 .wav"));
}

// A start or rollover that finds no room shows "NO MORE SPACE", which waits
// for the operator at a real display: the outage, its reason and its signal
// are there while the box is up, not only once it is closed. Its end is
// signalled once when a log records again.
struct NoRoomBox {
    const char* name;
    bool atRollover;
};

void PrintTo(const NoRoomBox& c, std::ostream* os)
{
    *os << c.name;
}

class OutageDuringTheBox : public RecordingResumeTest, public testing::WithParamInterface<NoRoomBox> {};

TEST_P(OutageDuringTheBox, isThereWhileTheBoxWaits)
{
    state_.maxTime = 1;
    state_.autoDelete = 0;
    if (GetParam().atRollover) {
        recorder_->requestStart();
        ASSERT_TRUE(control_->recording());
    }
    std::vector<QString> began;
    int ended = 0;
    QObject::connect(&recorder_->resume(), &RecordingResume::outageBegan, [&](const QString& why) { began.push_back(why); });
    QObject::connect(&recorder_->resume(), &RecordingResume::outageEnded, [&] { ++ended; });
    bool inOutage = false;
    std::string reason;
    std::size_t beganAtBox = 0;
    onBox_ = [&] {
        inOutage = recorder_->resume().inOutage();
        reason = recorder_->resume().outageReason();
        beganAtBox = began.size();
    };
    drives_.setFreeBytes('C', 0);
    if (GetParam().atRollover)
        rollOver();
    else
        recorder_->requestStart();

    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(inOutage);
    EXPECT_EQ(reason, "no selected drive has room for the next log");
    EXPECT_EQ(beganAtBox, 1u);
    EXPECT_EQ(began, std::vector<QString>{QStringLiteral("no selected drive has room for the next log")});
    EXPECT_EQ(recorder_->resume().outageReason(), reason);
    EXPECT_EQ(ended, 0);

    drives_.setFreeBytes('C', 1'000'000'000);
    retry();
    ASSERT_TRUE(control_->recording());
    EXPECT_EQ(recorder_->resume().outageReason(), "");
    EXPECT_EQ(began.size(), 1u);
    EXPECT_EQ(ended, 1);
}

INSTANTIATE_TEST_SUITE_P(, OutageDuringTheBox,
                         testing::Values(NoRoomBox{"atTheStart", false}, NoRoomBox{"atARollover", true}),
                         [](const testing::TestParamInfo<NoRoomBox>& info) { return std::string(info.param.name); });

// A log whose file goes while it records is told as an interruption, with
// why, its own path and its drive, before the next log starts.
TEST_F(RecordingResumeTest, aLogWhoseFileGoesIsToldAsAnInterruption)
{
    recorder_->requestStart();
    clock_.advance(5000);
    std::vector<QStringList> told;
    QObject::connect(recorder_.get(), &LogRecorder::logInterrupted,
                     [&](const QString& why, const QString& log, const QString& drive) {
                         told.push_back({why, log, drive, QString::number(control_->recording())});
                     });
    const QString first = QString::fromStdString((logFolder('C') / "960612143005 .wav").string());
    std::filesystem::remove_all(logFolder('C'));
    recorder_->elapsedTick();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0][0], "the log's file was removed from its folder while it was recorded");
    EXPECT_EQ(told[0][1], first);
    EXPECT_EQ(told[0][2], "C:");
    EXPECT_EQ(told[0][3], "1"); // still the old log's capture: told before the rollover
    ASSERT_TRUE(control_->recording());
    recorder_->elapsedTick();
    EXPECT_EQ(told.size(), 1u);
}

} // namespace
