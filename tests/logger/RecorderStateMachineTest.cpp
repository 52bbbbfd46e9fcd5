// The recorder's state machine as a table: each state with each event that
// matters to it gives the next state and the actions, in order. Then whole
// paths fed event by event, and the tick's figures.

#include "logger/RecorderStateMachine.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace logger {

// Googletest finds this by argument-dependent lookup, which is why it sits in the machine's own
// namespace; a failed comparison then shows words instead of raw bytes. A Starting machine with a
// queued start and a pending wait prints its state name followed by " (panel OFF) +start queued
// +waiting for a second".
void PrintTo(const RecorderMachine& m, std::ostream* os)
{
    // Indexed by the number of the queued request, so the texts must stand in the order of its
    // enumerators; a value above 2 would read past the end.
    static const char* const queued[] = {"", " +start queued", " +stop queued"};
    *os << stateName(m.state) << (m.panelOn ? " (panel ON)" : " (panel OFF)")
        << queued[static_cast<int>(m.queued)] << (m.awaitingSecond ? " +waiting for a second" : "");
}

void PrintTo(const RecorderAction& a, std::ostream* os)
{
    *os << actionName(a.kind);
    // Only these two kinds print their drive. A drive set on another kind would not show up in a
    // failure message.
    if (a.kind == RecorderAction::Kind::StartLog || a.kind == RecorderAction::Kind::WaitForSecond)
        *os << '(' << a.drive << ')';
}

} // namespace logger

namespace {

using namespace logger;
using K = RecorderAction::Kind;
using S = RecorderState;
using Q = QueuedRequest;
using Actions = std::vector<RecorderAction>;

RecorderMachine idle()
{
    // The braces follow the member order: state, queued request, panel flag. awaitingSecond is not
    // listed and takes its default.
    return {S::Idle, Q::None, false};
}
RecorderMachine recording()
{
    return {S::Recording, Q::None, true};
}
// A path or Closing, with what the panel was last told and a queued request.
RecorderMachine in(S state, bool panelOn, Q queued = Q::None)
{
    // The parameters run state, panel, queued, but the members run state, queued, panel. The swap
    // lets the table rows leave out the queued request, which most of them do not need.
    return {state, queued, panelOn};
}

// Plain actions carry an empty drive. These constants must stay above kStopLog, kUnload, kRows and
// kPaths: objects in one source file are initialised from top to bottom, and those lists copy them
// while they are being built.
const RecorderAction ChooseDrive{K::ChooseDrive, {}};
const RecorderAction AskRecording{K::AskRecording, {}};
const RecorderAction StopCapture{K::StopCapture, {}};
const RecorderAction RenameToFinished{K::RenameToFinished, {}};
const RecorderAction ClearFileName{K::ClearFileName, {}};
const RecorderAction Yield{K::Yield, {}};
const RecorderAction ShowRecording{K::ShowRecording, {}};
const RecorderAction ShowIdle{K::ShowIdle, {}};
const RecorderAction StartElapsedTimer{K::StartElapsedTimer, {}};
const RecorderAction StopElapsedTimer{K::StopElapsedTimer, {}};
const RecorderAction ShowElapsed{K::ShowElapsed, {}};
const RecorderAction RefreshPlaybackList{K::RefreshPlaybackList, {}};
const RecorderAction Resume{K::Resume, {}};
const RecorderAction FinishPath{K::FinishPath, {}};
const RecorderAction CheckDrives{K::CheckDrives, {}};
// A function rather than a constant, because the drive is part of the expected action: a rollover
// that starts on C: where D: was chosen has to fail.
RecorderAction StartLog(const char* drive)
{
    return {K::StartLog, drive};
}
RecorderAction WaitForSecond(const char* drive)
{
    return {K::WaitForSecond, drive};
}
// A path whose start waits for the next second.
RecorderMachine waiting(S state, bool panelOn = false, Q queued = Q::None)
{
    RecorderMachine m = in(state, panelOn, queued);
    // Waiting is a flag beside the state and not a state of its own, so the machine still knows
    // whether a start request or a rollover is waiting, and goes on in that same path when the
    // second comes.
    m.awaitingSecond = true;
    return m;
}

// The steps that end a running log, shared by a stop and a rollover. The order is part of the
// expectation: the capture stops before the rename, the file name is cleared only after the
// rename, and the playback list is refreshed last. Each Yield is an entry of its own, so dropping
// one or merging two neighbours fails the comparison.
const Actions kStopLog{StopElapsedTimer, StopCapture, RenameToFinished, Yield,    Yield,
                       ClearFileName,    ShowIdle,    Yield,            RefreshPlaybackList};
// The shorter list for a close. It has no step for the elapsed timer, the panel, the file name or
// the playback list, which is why the rows that use it leave the panel flag as it was. Unlike
// kStopLog it yields between the stop and the rename.
const Actions kUnload{StopCapture, Yield, RenameToFinished, Yield};

// Lets a table write the steps around a shared list, as in kStopLog + Actions{FinishPath}. The
// left side is taken by value, so appending changes a copy and the shared constant stays as it is.
Actions operator+(Actions a, const Actions& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A call to one of the machine's functions held as data, so that tables can list calls and fire
// can make them later. Only some members matter to a given kind: drive for StartOnDrive,
// DriveChosen, StampTaken and SecondReached, control for Close, RecordingReported and
// PathFinished, limitReached for Tick. The others are ignored.
struct Event {
    enum class Kind {
        StartRequest, StopRequest, StartOnDrive, Tick, Close,
        DriveChosen, LogStarted, StartRefused, RecordingReported, Resumed, PathFinished,
        StartFailed, DrivesChecked, StampTaken, SecondReached,
    };
    Kind kind;
    std::string drive{};
    // The default only fills the member for events that carry no report. Events whose report
    // counts are built by closed, reported and pathFinished, which make the caller name it.
    ControlReport control = ControlReport::NotRecording;
    bool limitReached = false;
};

Event startRequest() { return {Event::Kind::StartRequest}; }
Event stopRequest() { return {Event::Kind::StopRequest}; }
Event startOnDrive(const char* drive) { return {Event::Kind::StartOnDrive, drive}; }
Event tick() { return {Event::Kind::Tick}; }
// NotRecording is a filler here, needed to reach the last member by position; fire hands on just
// limitReached for a tick.
Event tickAtLimit() { return {Event::Kind::Tick, {}, ControlReport::NotRecording, true}; }
Event closed(ControlReport c) { return {Event::Kind::Close, {}, c}; }
Event driveChosen(const char* drive) { return {Event::Kind::DriveChosen, drive}; }
Event logStarted() { return {Event::Kind::LogStarted}; }
Event startRefused() { return {Event::Kind::StartRefused}; }
Event reported(ControlReport c) { return {Event::Kind::RecordingReported, {}, c}; }
Event resumed() { return {Event::Kind::Resumed}; }
Event pathFinished(ControlReport c) { return {Event::Kind::PathFinished, {}, c}; }
Event startFailed() { return {Event::Kind::StartFailed}; }
Event drivesChecked() { return {Event::Kind::DrivesChecked}; }
Event stampTaken(const char* drive) { return {Event::Kind::StampTaken, drive}; }
Event secondReached(const char* drive) { return {Event::Kind::SecondReached, drive}; }

constexpr ControlReport kOn = ControlReport::Recording;
constexpr ControlReport kOff = ControlReport::NotRecording;
// The control gave no usable answer. The rows expect nothing to be stopped on such a report, and
// the panel flag to decide where a path ends: Stopping with the panel OFF goes to Idle, Starting
// with the panel ON goes to Recording.
constexpr ControlReport kUnreadable = ControlReport::Unreadable;

// Turns an event back into the call it stands for. The machine comes in by const reference and the
// new one is returned in the transition, so a caller that wants to go on from there has to take
// over the next machine itself, as runEventByEvent does.
RecorderTransition fire(const RecorderMachine& m, const Event& e)
{
    // There is no default label, so a compiler that checks switches over enums can point out a new
    // event kind without a case.
    switch (e.kind) {
    case Event::Kind::StartRequest: return onStartRequest(m);
    case Event::Kind::StopRequest: return onStopRequest(m);
    case Event::Kind::StartOnDrive: return onStartOnDrive(m, e.drive);
    case Event::Kind::Tick: return onTick(m, e.limitReached);
    case Event::Kind::Close: return onClose(m, e.control);
    case Event::Kind::DriveChosen: return onDriveChosen(m, e.drive);
    case Event::Kind::LogStarted: return onLogStarted(m);
    case Event::Kind::StartRefused: return onStartRefused(m);
    case Event::Kind::RecordingReported: return onRecordingReported(m, e.control);
    case Event::Kind::Resumed: return onResumed(m);
    case Event::Kind::PathFinished: return onPathFinished(m, e.control);
    case Event::Kind::StartFailed: return onStartFailed(m);
    case Event::Kind::DrivesChecked: return onDrivesChecked(m);
    case Event::Kind::StampTaken: return onStampTaken(m, e.drive);
    case Event::Kind::SecondReached: return onSecondReached(m, e.drive);
    }
    // Reached only by a value that no case handles. It gives the unchanged machine and no actions,
    // so a row that expects an effect fails instead of passing by accident.
    return {m, {}};
}

struct Row {
    // Becomes the last part of the test's name, so it has to be unique within the table and hold
    // only letters, digits and underscores.
    const char* name;
    // Built by hand and not reached through earlier events, so each row stands alone and can also
    // hold a stray event that a normal run would not bring.
    RecorderMachine before;
    Event event;
    RecorderMachine after;
    Actions actions;
};

// Without this, googletest would print the row's bytes as the parameter of the test.
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

// The panel flag in before and after follows the actions: a started log turns it ON together with
// ShowRecording, and kStopLog turns it OFF through ShowIdle. A path keeps one queued request, the
// latest, and acts on it when the path finishes. Stopping with a queued start and a control at
// rest goes to Starting with ChooseDrive, while Starting with a queued start and a control that
// records goes to CheckingDrives with CheckDrives. A stop during a wait is not queued: it drops
// the wait and the queued start and ends in Idle.
const Row kRows[] = {
    // Idle: the panel shows OFF, no path.
    {"IdleStartRequestChoosesADrive", idle(), startRequest(), in(S::Starting, false), {ChooseDrive}},
    {"IdleStopRequestAsksTheControl", idle(), stopRequest(), in(S::Stopping, false), {AskRecording}},
    {"IdleStartOnADriveStartsThere", idle(), startOnDrive("C:"), in(S::Starting, false), {StartLog("C:")}},
    {"IdleStartOnNoDriveDoesNothing", idle(), startOnDrive(""), idle(), {}},
    {"IdleTickShowsTheFigures", idle(), tick(), idle(), {ShowElapsed}},
    {"IdleTickAtTheLimitRollsOver", idle(), tickAtLimit(), in(S::RollingOver, false), {ShowElapsed, AskRecording}},
    {"IdleCloseHasNothingToStop", idle(), closed(kOff), in(S::Closing, false), {}},
    {"IdleCloseWithAControlThatRecordsStopsIt", idle(), closed(kOn), in(S::Closing, false), kUnload},
    {"IdleStrayDriveIsIgnored", idle(), driveChosen("C:"), idle(), {}},
    {"IdleStrayStartResultIsIgnored", idle(), logStarted(), idle(), {}},
    {"IdleStrayPathEndIsIgnored", idle(), pathFinished(kOn), idle(), {}},

    // Recording: a log runs, no path.
    // A start request while a log runs only checks the drives (no box) and
    // leaves the log its tick.
    {"RecordingStartRequestChecksTheDrivesAndKeepsTheLog", recording(), startRequest(),
     in(S::CheckingDrives, true), {CheckDrives}},
    {"RecordingStopRequestAsksTheControl", recording(), stopRequest(), in(S::Stopping, true), {AskRecording}},
    {"RecordingTickShowsTheFigures", recording(), tick(), recording(), {ShowElapsed}},
    {"RecordingTickAtTheLimitRollsOver", recording(), tickAtLimit(), in(S::RollingOver, true),
     {ShowElapsed, AskRecording}},
    {"RecordingCloseStopsAndRenamesOnly", recording(), closed(kOn), in(S::Closing, true), kUnload},
    {"RecordingCloseWithAnUnreadableControlStopsNothing", recording(), closed(kUnreadable), in(S::Closing, true), {}},
    {"RecordingStrayCheckEndIsIgnored", recording(), drivesChecked(), recording(), {}},

    // CheckingDrives: a log runs while the drive choice of a start request
    // deletes and yields; the log keeps everything Recording gives it.
    {"CheckingDrivesTickShowsTheFigures", in(S::CheckingDrives, true), tick(), in(S::CheckingDrives, true),
     {ShowElapsed}},
    {"CheckingDrivesTickAtTheLimitRollsOver", in(S::CheckingDrives, true), tickAtLimit(), in(S::RollingOver, true),
     {ShowElapsed, AskRecording}},
    {"CheckingDrivesStopRequestStopsTheLog", in(S::CheckingDrives, true), stopRequest(), in(S::Stopping, true),
     {AskRecording}},
    {"CheckingDrivesStartRequestIsDropped", in(S::CheckingDrives, true), startRequest(),
     in(S::CheckingDrives, true), {}},
    {"CheckingDrivesStartOnADriveFindsTheLogRunning", in(S::CheckingDrives, true), startOnDrive("C:"),
     in(S::Starting, true), {StartLog("C:")}},
    {"CheckingDrivesEndReturnsToRecording", in(S::CheckingDrives, true), drivesChecked(), recording(), {}},
    {"CheckingDrivesCloseStopsAndRenamesOnly", in(S::CheckingDrives, true), closed(kOn), in(S::Closing, true),
     kUnload},
    {"IdleCheckEndAfterTheLogStoppedChangesNothing", idle(), drivesChecked(), idle(), {}},
    {"RollingOverCheckEndOfAnEarlierRequestChangesNothing", in(S::RollingOver, false), drivesChecked(),
     in(S::RollingOver, false), {}},

    // Starting: the drive choice and the start.
    {"StartingDriveChosenStartsTheLog", in(S::Starting, false), driveChosen("C:"), in(S::Starting, false),
     {StartLog("C:")}},
    {"StartingNoDriveFinishesThePath", in(S::Starting, false), driveChosen(""), in(S::Starting, false), {FinishPath}},
    {"StartingLogStartedShowsItAndStartsTheTimer", in(S::Starting, false), logStarted(), in(S::Starting, true),
     {ShowRecording, StartElapsedTimer, FinishPath}},
    {"StartingStartRefusedFinishesThePath", in(S::Starting, false), startRefused(), in(S::Starting, false),
     {FinishPath}},
    {"StartingStartWithoutItsFileStopsTheCapture", in(S::Starting, false), startFailed(), in(S::Starting, false),
     {StopCapture, FinishPath}},
    {"StartingEndRunsTheQueuedStartAsACheckWhileALogRuns", in(S::Starting, true, Q::Start), pathFinished(kOn),
     in(S::CheckingDrives, true), {CheckDrives}},
    {"StartingRefusedEndsIdle", in(S::Starting, false), pathFinished(kOff), idle(), {}},
    {"StartingStartedEndsRecording", in(S::Starting, true), pathFinished(kOn), recording(), {}},
    {"StartingEndBringsThePanelToARecordingControl", in(S::Starting, false), pathFinished(kOn), recording(),
     {ShowRecording, StartElapsedTimer}},
    {"StartingEndWithAnUnreadableControlKeepsThePanel", in(S::Starting, true), pathFinished(kUnreadable),
     recording(), {}},
    {"StartingStartRequestIsQueued", in(S::Starting, false), startRequest(), in(S::Starting, false, Q::Start), {}},
    {"StartingStopRequestIsQueued", in(S::Starting, false), stopRequest(), in(S::Starting, false, Q::Stop), {}},
    {"StartingLatestRequestWins", in(S::Starting, false, Q::Start), stopRequest(), in(S::Starting, false, Q::Stop),
     {}},
    {"StartingStartOnADriveIsQueuedAsAStart", in(S::Starting, false), startOnDrive("C:"),
     in(S::Starting, false, Q::Start), {}},
    {"StartingTickIsSkipped", in(S::Starting, true), tickAtLimit(), in(S::Starting, true), {}},
    {"StartingEndRunsTheQueuedStart", in(S::Starting, false, Q::Start), pathFinished(kOff), in(S::Starting, false),
     {ChooseDrive}},
    {"StartingEndRunsTheQueuedStop", in(S::Starting, true, Q::Stop), pathFinished(kOn), in(S::Stopping, true),
     {AskRecording}},
    {"StartingCloseDropsTheQueuedRequest", in(S::Starting, false, Q::Start), closed(kOff), in(S::Closing, false), {}},
    {"StartingCloseWhileRecordingStopsTheLog", in(S::Starting, true), closed(kOn), in(S::Closing, true), kUnload},

    // A start whose second is taken waits for the next one; a stop cancels it,
    // a start is queued as in any path, and a close leaves nothing to start.
    {"StartingStampTakenWaitsForTheNextSecond", in(S::Starting, false), stampTaken("C:"), waiting(S::Starting),
     {WaitForSecond("C:")}},
    {"StartingNextSecondTriesTheStartAgain", waiting(S::Starting), secondReached("C:"), in(S::Starting, false),
     {StartLog("C:")}},
    {"StartingStopWhileWaitingCancelsTheStart", waiting(S::Starting, false, Q::Start), stopRequest(), idle(), {}},
    {"StartingStartWhileWaitingIsQueued", waiting(S::Starting), startRequest(), waiting(S::Starting, false, Q::Start),
     {}},
    {"StartingTickWhileWaitingIsSkipped", waiting(S::Starting), tickAtLimit(), waiting(S::Starting), {}},
    {"StartingCloseWhileWaitingStartsNothingLater", waiting(S::Starting), closed(kOff), in(S::Closing, false), {}},
    {"ClosingStraySecondStartsNothing", in(S::Closing, false), secondReached("C:"), in(S::Closing, false), {}},
    {"IdleStraySecondAfterACancelStartsNothing", idle(), secondReached("C:"), idle(), {}},
    {"RollingOverStampTakenWaitsForTheNextSecond", in(S::RollingOver, false), stampTaken("D:"),
     waiting(S::RollingOver), {WaitForSecond("D:")}},
    {"RollingOverStopWhileWaitingEndsIdle", waiting(S::RollingOver), stopRequest(), idle(), {}},

    // Stopping: the control is asked, then StopLog's steps.
    {"StoppingControlRecordingRunsStopLog", in(S::Stopping, true), reported(kOn), in(S::Stopping, false),
     kStopLog + Actions{FinishPath}},
    {"StoppingNothingToStopLeavesThePanel", in(S::Stopping, true), reported(kOff), recording(), {}},
    {"StoppingUnreadableControlStopsNothing", in(S::Stopping, false), reported(kUnreadable), idle(), {}},
    {"StoppingStartRequestIsQueued", in(S::Stopping, false), startRequest(), in(S::Stopping, false, Q::Start), {}},
    {"StoppingStopRequestIsQueued", in(S::Stopping, false), stopRequest(), in(S::Stopping, false, Q::Stop), {}},
    {"StoppingTickIsSkipped", in(S::Stopping, false), tickAtLimit(), in(S::Stopping, false), {}},
    {"StoppingEndsIdle", in(S::Stopping, false), pathFinished(kOff), idle(), {}},
    {"StoppingEndRunsTheQueuedStart", in(S::Stopping, false, Q::Start), pathFinished(kOff), in(S::Starting, false),
     {ChooseDrive}},
    {"StoppingEndWithTheControlStillRecordingShowsItAgain", in(S::Stopping, false), pathFinished(kOn), recording(),
     {ShowRecording, StartElapsedTimer}},
    {"StoppingCloseTurnsToClosing", in(S::Stopping, false, Q::Start), closed(kOff), in(S::Closing, false), {}},

    // RollingOver: StopLog's steps, a yield, the drive choice, the next start.
    {"RollingOverControlRecordingStopsThenYields", in(S::RollingOver, true), reported(kOn),
     in(S::RollingOver, false), kStopLog + Actions{Yield, Resume}},
    {"RollingOverNothingToStopStillYields", in(S::RollingOver, true), reported(kOff), in(S::RollingOver, true),
     {Yield, Resume}},
    {"RollingOverResumedChoosesADrive", in(S::RollingOver, false), resumed(), in(S::RollingOver, false),
     {ChooseDrive}},
    {"RollingOverDriveChosenStartsTheNextLog", in(S::RollingOver, false), driveChosen("D:"),
     in(S::RollingOver, false), {StartLog("D:")}},
    {"RollingOverNoDriveFinishesThePath", in(S::RollingOver, false), driveChosen(""), in(S::RollingOver, false),
     {FinishPath}},
    {"RollingOverNoDriveEndsIdle", in(S::RollingOver, false), pathFinished(kOff), idle(), {}},
    {"RollingOverLogStartedShowsIt", in(S::RollingOver, false), logStarted(), in(S::RollingOver, true),
     {ShowRecording, StartElapsedTimer, FinishPath}},
    {"RollingOverStartRefusedFinishesThePath", in(S::RollingOver, false), startRefused(), in(S::RollingOver, false),
     {FinishPath}},
    {"RollingOverStartWithoutItsFileStopsTheCapture", in(S::RollingOver, false), startFailed(),
     in(S::RollingOver, false), {StopCapture, FinishPath}},
    {"RollingOverNextLogEndsRecording", in(S::RollingOver, true), pathFinished(kOn), recording(), {}},
    {"RollingOverTickIsSkipped", in(S::RollingOver, false), tickAtLimit(), in(S::RollingOver, false), {}},
    {"RollingOverStartRequestIsQueued", in(S::RollingOver, false), startRequest(),
     in(S::RollingOver, false, Q::Start), {}},
    {"RollingOverStopRequestIsQueued", in(S::RollingOver, false), stopRequest(), in(S::RollingOver, false, Q::Stop),
     {}},
    {"RollingOverCloseTurnsToClosing", in(S::RollingOver, false, Q::Stop), closed(kOff), in(S::Closing, false), {}},

    // Closing: final; only a control that still records is stopped again.
    {"ClosingStartRequestIsIgnored", in(S::Closing, false), startRequest(), in(S::Closing, false), {}},
    {"ClosingStopRequestIsIgnored", in(S::Closing, false), stopRequest(), in(S::Closing, false), {}},
    {"ClosingStartOnADriveIsIgnored", in(S::Closing, false), startOnDrive("C:"), in(S::Closing, false), {}},
    {"ClosingTickIsSkipped", in(S::Closing, true), tickAtLimit(), in(S::Closing, true), {}},
    {"ClosingResumedRolloverChoosesNoDrive", in(S::Closing, false), resumed(), in(S::Closing, false), {}},
    {"ClosingChosenDriveStartsNothing", in(S::Closing, false), driveChosen("C:"), in(S::Closing, false), {}},
    {"ClosingRefusedStartFinishesNothing", in(S::Closing, false), startRefused(), in(S::Closing, false), {}},
    {"ClosingStartWithoutItsFileStopsTheCapture", in(S::Closing, false), startFailed(), in(S::Closing, false),
     {StopCapture}},
    {"IdleStrayStartFailureIsIgnored", idle(), startFailed(), idle(), {}},
    {"ClosingPathEndLeavesThePanel", in(S::Closing, false), pathFinished(kOn), in(S::Closing, false), {}},
    {"ClosingAgainStopsAControlThatStillRecords", in(S::Closing, true), closed(kOn), in(S::Closing, true), kUnload},
    {"ClosingAgainWithNothingToStop", in(S::Closing, true), closed(kOff), in(S::Closing, true), {}},
};

class RecorderStateMachineTable : public testing::TestWithParam<Row> {};

// Runs once per row. It checks the row's own expectation and also one rule that holds for the
// whole table, about where a reporting action may stand.
TEST_P(RecorderStateMachineTable, givesTheNextStateAndActions)
{
    const Row& row = GetParam();
    const RecorderTransition t = fire(row.before, row.event);
    // Compares the whole machine, so a queued request or a wait left behind by mistake fails even
    // when the state is right.
    EXPECT_EQ(t.next, row.after);
    // A vector comparison covers order and length, so an extra, missing or swapped step fails.
    // EXPECT lets the machine and the actions both be reported in one run.
    EXPECT_EQ(t.actions, row.actions);
    // The executor feeds back the result of a reporting action: nothing may
    // follow it in its list.
    for (std::size_t i = 0; i + 1 < t.actions.size(); ++i)
        EXPECT_FALSE(t.actions[i].reports()) << actionName(t.actions[i].kind) << " is not last";
}

// The function at the end names each test after its row instead of its index, so one row can be
// picked by filter and keeps its name when rows are added above it.
INSTANTIATE_TEST_SUITE_P(Transitions, RecorderStateMachineTable, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Whole paths, fed event by event as the executor feeds them: the actions of
// every step, one after the other, and where the machine ends.
struct Path {
    const char* name;
    RecorderMachine start;
    // Holds requests from outside as well as the results an executor would report, so the list has
    // to supply those answers itself: a driveChosen for a ChooseDrive, a pathFinished for a
    // FinishPath. Other events may stand between an action and its answer, as they can while the
    // program yields.
    std::vector<Event> events;
    RecorderMachine end;
    // One flat list with no marks between the steps. An event that is queued, skipped or ignored
    // adds nothing to it.
    Actions actions;
};

void PrintTo(const Path& path, std::ostream* os)
{
    *os << path.name;
}

// StartAskedDuringTheStopRunsAfterIt, step by step: the stop request gives AskRecording, and the
// report that the control records gives kStopLog and FinishPath. The start request is queued, the
// tick at the limit is skipped and the second start request changes nothing, so these three add no
// action. The end of the path then runs the queued start with a single ChooseDrive, the drive
// gives StartLog, and the started log shows itself and finishes the path in Recording. Two
// requests have led to one start.
const Path kPaths[] = {
    {"StartOnTheFirstDriveWithRoom", idle(),
     {startRequest(), driveChosen("C:"), logStarted(), pathFinished(kOn)}, recording(),
     {ChooseDrive, StartLog("C:"), ShowRecording, StartElapsedTimer, FinishPath}},
    {"StartWithNoDriveLeftStaysIdle", idle(), {startRequest(), driveChosen(""), pathFinished(kOff)}, idle(),
     {ChooseDrive, FinishPath}},
    {"StopOfARunningLog", recording(), {stopRequest(), reported(kOn), pathFinished(kOff)}, idle(),
     Actions{AskRecording} + kStopLog + Actions{FinishPath}},
    {"StartAskedDuringTheStopRunsAfterIt", recording(),
     {stopRequest(), reported(kOn), startRequest(), tickAtLimit(), startRequest(), pathFinished(kOff),
      driveChosen("C:"), logStarted(), pathFinished(kOn)},
     recording(),
     Actions{AskRecording} + kStopLog +
         Actions{FinishPath, ChooseDrive, StartLog("C:"), ShowRecording, StartElapsedTimer, FinishPath}},
    {"RolloverOntoTheNextDrive", recording(),
     {tickAtLimit(), reported(kOn), resumed(), driveChosen("D:"), logStarted(), pathFinished(kOn)}, recording(),
     Actions{ShowElapsed, AskRecording} + kStopLog +
         Actions{Yield, Resume, ChooseDrive, StartLog("D:"), ShowRecording, StartElapsedTimer, FinishPath}},
    {"RolloverWithNoDriveLeftEndsIdle", recording(),
     {tickAtLimit(), reported(kOn), resumed(), driveChosen(""), pathFinished(kOff)}, idle(),
     Actions{ShowElapsed, AskRecording} + kStopLog + Actions{Yield, Resume, ChooseDrive, FinishPath}},
    {"CloseDuringTheRolloverStartsNoNextLog", recording(),
     {tickAtLimit(), reported(kOn), startRequest(), closed(kOff), resumed(), startRequest()},
     in(S::Closing, false), Actions{ShowElapsed, AskRecording} + kStopLog + Actions{Yield, Resume}},
    {"StartIntoAFolderThatCannotBeWrittenEndsIdle", idle(),
     {startRequest(), driveChosen("C:"), startFailed(), pathFinished(kOff)}, idle(),
     {ChooseDrive, StartLog("C:"), StopCapture, FinishPath}},
    {"RolloverIntoAFolderThatCannotBeWrittenEndsIdle", recording(),
     {tickAtLimit(), reported(kOn), resumed(), driveChosen("D:"), startFailed(), pathFinished(kOff)}, idle(),
     Actions{ShowElapsed, AskRecording} + kStopLog +
         Actions{Yield, Resume, ChooseDrive, StartLog("D:"), StopCapture, FinishPath}},
    {"StartWhileALogRunsLetsItsTickRollOver", recording(),
     {startRequest(), tick(), tickAtLimit(), reported(kOn), resumed(), driveChosen("C:"), logStarted(),
      pathFinished(kOn), drivesChecked()},
     recording(),
     Actions{CheckDrives, ShowElapsed, ShowElapsed, AskRecording} + kStopLog +
         Actions{Yield, Resume, ChooseDrive, StartLog("C:"), ShowRecording, StartElapsedTimer, FinishPath}},
    {"StopDuringTheCheckOfAStartEndsIdle", recording(),
     {startRequest(), startRequest(), stopRequest(), reported(kOn), pathFinished(kOff), drivesChecked()}, idle(),
     Actions{CheckDrives, AskRecording} + kStopLog + Actions{FinishPath}},
    {"CloseDuringTheDriveChoiceStartsNothing", idle(),
     {startRequest(), closed(kOff), driveChosen("C:"), tick()}, in(S::Closing, false), {ChooseDrive}},
};

class RecorderStateMachinePaths : public testing::TestWithParam<Path> {};

// Plays the executor's part without carrying anything out: the actions are collected, and the
// events come from the path instead of from real results.
TEST_P(RecorderStateMachinePaths, runEventByEvent)
{
    const Path& path = GetParam();
    // A copy, because the parameter is const and the machine is replaced after every event.
    RecorderMachine m = path.start;
    Actions actions;
    for (const Event& e : path.events) {
        // Each event meets the machine the previous one left, so a late result is judged by the
        // state reached by then. In StartWhileALogRunsLetsItsTickRollOver the drivesChecked of the
        // first request comes after the whole rollover, finds Recording and changes nothing.
        RecorderTransition t = fire(m, e);
        m = t.next;
        actions = actions + t.actions;
    }
    // The machines in between are not compared. A wrong step shows only through the actions it
    // gives or the machine it leads to at the end.
    EXPECT_EQ(m, path.end);
    EXPECT_EQ(actions, path.actions);
}

INSTANTIATE_TEST_SUITE_P(Paths, RecorderStateMachinePaths, testing::ValuesIn(kPaths),
                         [](const testing::TestParamInfo<Path>& info) { return std::string(info.param.name); });

// The tick's figures and its limits: the log's length and its drive's reserve.
struct TickCase {
    const char* name;
    // Start and present time are readings of a 32-bit millisecond counter, so the present one can
    // be the smaller number after a wrap.
    std::uint32_t startMs;
    std::uint32_t nowMs;
    std::int32_t bytesPerSecond;
    std::int64_t startFreeBytes;
    // Counted in minutes. The limit lies strictly past it: with 1, a log of 60.0 seconds may go on
    // and one of 60.12 seconds has reached it.
    std::int16_t maxTime;
    double seconds;
    // A whole number, rounded from rate times seconds with halves going to the even neighbour.
    std::int64_t bytesUsed;
    bool limitReached;
};

void PrintTo(const TickCase& c, std::ostream* os)
{
    *os << c.name;
}

// The wrap row starts 1,001 ms before the counter returns to 0 and reads 28,999 after it, which
// makes 30,000 ms, or 30.0 seconds and 240,000 bytes at 8000 a second. The two rounding rows use
// one byte a second, so the seconds are the bytes: 2.5 gives 2 and 3.5 gives 4. Rounding halves up
// would give 3 for the first, and cutting off would give 3 for the second.
const TickCase kTicks[] = {
    {"WithinTheMinute", 0, 59'619, 8000, 1'000'000'000, 1, 59.619, 476'952, false},
    {"AtTheMinuteExactly", 0, 60'000, 8000, 1'000'000'000, 1, 60.0, 480'000, false},
    {"PastTheMinute", 0, 60'120, 8000, 1'000'000'000, 1, 60.12, 480'960, true},
    // 20,000,000 bytes free at the start, a 10,000,000-byte reserve.
    {"JustAboveTheReserve", 0, 113'300, 88200, 20'000'000, 60, 113.3, 9'993'060, false},
    {"BelowTheReserve", 0, 113'500, 88200, 20'000'000, 60, 113.5, 10'010'700, true},
    {"AcrossTheCounterWrap", 0xFFFFFFFFu - 1000, 28'999, 8000, 1'000'000'000, 1, 30.0, 240'000, false},
    {"BytesRoundHalfToEvenDown", 0, 2'500, 1, 1'000'000'000, 60, 2.5, 2, false},
    {"BytesRoundHalfToEvenUp", 0, 3'500, 1, 1'000'000'000, 60, 3.5, 4, false},
};

class RecorderTickMeasure : public testing::TestWithParam<TickCase> {};

TEST_P(RecorderTickMeasure, givesTheFiguresAndTheLimit)
{
    const TickCase& c = GetParam();
    core::ProgramState state;
    state.logStartTicks = c.startMs;
    state.currentBytesPerSecond = c.bytesPerSecond;
    state.logStartFreeBytes = c.startFreeBytes;
    // The reserve is in units of 1,000,000 bytes. Using 9,993,060 of 20,000,000 leaves 10,006,940,
    // just enough, and using 10,010,700 leaves 9,989,300, which is too little. A unit of 1,048,576
    // would already trip the first of these rows. The other rows have 1,000,000,000 bytes free and
    // stay far from it.
    state.reserve = 10;
    state.maxTime = c.maxTime;
    const TickMeasure t = measureTick(state, c.nowMs);
    // Compared with the small tolerance of EXPECT_DOUBLE_EQ, since a value such as 59.619 has no
    // exact binary form.
    EXPECT_DOUBLE_EQ(t.seconds, c.seconds);
    // The bytes so far keep their fraction, unlike the bytes used: at 2.5 seconds and one byte a
    // second they are 2.5 against 2.
    EXPECT_DOUBLE_EQ(t.bytesSoFar, c.bytesPerSecond * c.seconds);
    EXPECT_EQ(t.bytesUsed, c.bytesUsed);
    // One flag covers both limits, so each row that expects true breaks just one of them:
    // PastTheMinute has plenty of space, and BelowTheReserve is at 113.5 seconds of an allowed 60
    // minutes.
    EXPECT_EQ(t.limitReached, c.limitReached);
}

INSTANTIATE_TEST_SUITE_P(Ticks, RecorderTickMeasure, testing::ValuesIn(kTicks),
                         [](const testing::TestParamInfo<TickCase>& info) { return std::string(info.param.name); });

} // namespace
