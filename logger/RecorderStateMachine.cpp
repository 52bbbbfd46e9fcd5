#include "logger/RecorderStateMachine.h"

#include "core/Formatting.h"

namespace logger {
namespace {

using Kind = RecorderAction::Kind;
using State = RecorderState;

RecorderAction act(Kind kind)
{
    return {kind, {}};
}

// The steps of StopLog once the control has said it records: the timer goes
// first, so no tick of the stopping log comes in between.
std::vector<RecorderAction> stopLogActions()
{
    return {act(Kind::StopElapsedTimer), act(Kind::StopCapture), act(Kind::RenameToFinished), act(Kind::Yield),
            act(Kind::Yield),            act(Kind::ClearFileName), act(Kind::ShowIdle),       act(Kind::Yield),
            act(Kind::RefreshPlaybackList)};
}

RecorderTransition stay(const RecorderMachine& m)
{
    return {m, {}};
}

// Outside a path the state follows what the panel shows.
RecorderMachine settled(RecorderMachine m)
{
    m.state = m.panelOn ? State::Recording : State::Idle;
    m.queued = QueuedRequest::None;
    return m;
}

RecorderTransition startOn(const RecorderMachine& m, const std::string& drive)
{
    if (drive.empty())
        return {m, {act(Kind::FinishPath)}};
    return {m, {{Kind::StartLog, drive}}};
}

} // namespace

bool RecorderAction::reports() const
{
    switch (kind) {
    case Kind::ChooseDrive:
    case Kind::CheckDrives:
    case Kind::StartLog:
    case Kind::AskRecording:
    case Kind::Resume:
    case Kind::FinishPath:
        return true;
    default:
        return false;
    }
}

bool pathUnderWay(RecorderState state)
{
    return state == State::Starting || state == State::Stopping || state == State::RollingOver;
}

namespace {

// A request is dropped while closing, queued (the latest wins) while a path is
// under way, and otherwise begins its own path with its first action.
RecorderTransition takeRequest(const RecorderMachine& m, QueuedRequest request, State path, Kind first)
{
    if (m.state == State::Closing)
        return stay(m);
    RecorderMachine next = m;
    if (pathUnderWay(m.state)) {
        next.queued = request;
        return {next, {}};
    }
    next.state = path;
    return {next, {act(first)}};
}

} // namespace

RecorderTransition onStartRequest(const RecorderMachine& m)
{
    // While a log runs the drive choice still runs (with its auto-delete), but
    // no start follows: the control records already.
    if (m.state == State::Recording) {
        RecorderMachine next = m;
        next.state = State::CheckingDrives;
        return {next, {act(Kind::CheckDrives)}};
    }
    if (m.state == State::CheckingDrives)
        return stay(m);
    return takeRequest(m, QueuedRequest::Start, State::Starting, Kind::ChooseDrive);
}

RecorderTransition onStopRequest(const RecorderMachine& m)
{
    // A start waiting for its second has started nothing yet: the stop cancels it.
    if (m.awaitingSecond && pathUnderWay(m.state)) {
        RecorderMachine next = m;
        next.awaitingSecond = false;
        return {settled(next), {}};
    }
    return takeRequest(m, QueuedRequest::Stop, State::Stopping, Kind::AskRecording);
}

RecorderTransition onStartOnDrive(const RecorderMachine& m, const std::string& drive)
{
    if (pathUnderWay(m.state))
        return onStartRequest(m);
    if (m.state == State::Closing || drive.empty())
        return stay(m);
    RecorderMachine next = m;
    next.state = State::Starting;
    return startOn(next, drive);
}

RecorderTransition onTick(const RecorderMachine& m, bool limitReached)
{
    if (m.state == State::Closing || pathUnderWay(m.state))
        return stay(m);
    if (!limitReached)
        return {m, {act(Kind::ShowElapsed)}};
    RecorderMachine next = m;
    next.state = State::RollingOver;
    return {next, {act(Kind::ShowElapsed), act(Kind::AskRecording)}};
}

RecorderTransition onClose(const RecorderMachine& m, ControlReport control)
{
    RecorderMachine next = m;
    next.state = State::Closing;
    next.queued = QueuedRequest::None;
    next.awaitingSecond = false;
    if (control != ControlReport::Recording)
        return {next, {}};
    return {next, {act(Kind::StopCapture), act(Kind::Yield), act(Kind::RenameToFinished), act(Kind::Yield)}};
}

RecorderTransition onDriveChosen(const RecorderMachine& m, const std::string& drive)
{
    // Closing: the window went while the drive was chosen; no log starts.
    if (m.state != State::Starting && m.state != State::RollingOver)
        return stay(m);
    return startOn(m, drive);
}

RecorderTransition onLogStarted(const RecorderMachine& m)
{
    // A start runs without yields, so a close cannot come between it and its
    // result; were it to, the log that did start is still shown.
    if (!pathUnderWay(m.state) && m.state != State::Closing)
        return stay(m);
    RecorderMachine next = m;
    next.panelOn = true;
    std::vector<RecorderAction> actions{act(Kind::ShowRecording), act(Kind::StartElapsedTimer)};
    if (pathUnderWay(m.state))
        actions.push_back(act(Kind::FinishPath));
    return {next, actions};
}

RecorderTransition onStartRefused(const RecorderMachine& m)
{
    if (!pathUnderWay(m.state))
        return stay(m);
    return {m, {act(Kind::FinishPath)}};
}

RecorderTransition onStampTaken(const RecorderMachine& m, const std::string& drive)
{
    if (!pathUnderWay(m.state))
        return stay(m);
    RecorderMachine next = m;
    next.awaitingSecond = true;
    return {next, {{Kind::WaitForSecond, drive}}};
}

RecorderTransition onSecondReached(const RecorderMachine& m, const std::string& drive)
{
    // Cancelled by a stop, or the window closed meanwhile: nothing starts.
    if (!m.awaitingSecond || !pathUnderWay(m.state))
        return stay(m);
    RecorderMachine next = m;
    next.awaitingSecond = false;
    return {next, {{Kind::StartLog, drive}}};
}

RecorderTransition onStartFailed(const RecorderMachine& m)
{
    if (m.state == State::Closing)
        return {m, {act(Kind::StopCapture)}};
    if (!pathUnderWay(m.state))
        return stay(m);
    return {m, {act(Kind::StopCapture), act(Kind::FinishPath)}};
}

RecorderTransition onDrivesChecked(const RecorderMachine& m)
{
    // Anything else: a tick, a stop or a close during the check has taken the
    // machine on, and the check's end changes nothing.
    if (m.state != State::CheckingDrives)
        return stay(m);
    return {settled(m), {}};
}

RecorderTransition onRecordingReported(const RecorderMachine& m, ControlReport control)
{
    const bool recording = control == ControlReport::Recording;
    if (m.state == State::Stopping) {
        // Nothing to stop: no path was taken, so the panel is left as it is.
        if (!recording)
            return {settled(m), {}};
        RecorderMachine next = m;
        next.panelOn = false;
        std::vector<RecorderAction> actions = stopLogActions();
        actions.push_back(act(Kind::FinishPath));
        return {next, actions};
    }
    if (m.state == State::RollingOver) {
        RecorderMachine next = m;
        std::vector<RecorderAction> actions;
        if (recording) {
            next.panelOn = false;
            actions = stopLogActions();
        }
        actions.push_back(act(Kind::Yield));
        actions.push_back(act(Kind::Resume));
        return {next, actions};
    }
    return stay(m);
}

RecorderTransition onResumed(const RecorderMachine& m)
{
    if (m.state != State::RollingOver)
        return stay(m);
    return {m, {act(Kind::ChooseDrive)}};
}

RecorderTransition onPathFinished(const RecorderMachine& m, ControlReport control)
{
    if (!pathUnderWay(m.state))
        return stay(m);
    // The panel is brought in line with the control; one that cannot be read
    // leaves it as it is.
    RecorderMachine next = m;
    std::vector<RecorderAction> actions;
    if (control != ControlReport::Unreadable) {
        const bool recording = control == ControlReport::Recording;
        if (recording != m.panelOn) {
            if (recording)
                actions = {act(Kind::ShowRecording), act(Kind::StartElapsedTimer)};
            else
                actions = {act(Kind::StopElapsedTimer), act(Kind::ShowIdle)};
            next.panelOn = recording;
        }
    }
    next = settled(next);
    if (m.queued == QueuedRequest::None)
        return {next, actions};
    RecorderTransition queued =
        m.queued == QueuedRequest::Start ? onStartRequest(next) : onStopRequest(next);
    actions.insert(actions.end(), queued.actions.begin(), queued.actions.end());
    return {queued.next, actions};
}

TickMeasure measureTick(const core::ProgramState& state, std::uint32_t nowMs)
{
    TickMeasure t;
    const std::uint32_t elapsedMs = nowMs - state.logStartTicks;
    t.seconds = elapsedMs / 1000.0;
    t.bytesSoFar = static_cast<double>(state.currentBytesPerSecond) * t.seconds;
    t.bytesUsed = static_cast<std::int64_t>(core::roundHalfEven(t.bytesSoFar));
    const std::int64_t reserveBytes = static_cast<std::int64_t>(state.reserve) * 1'000'000;
    const bool roomLeft = state.logStartFreeBytes - t.bytesUsed >= reserveBytes;
    const bool withinLength = t.seconds <= static_cast<double>(state.maxTime) * 60.0;
    t.limitReached = !roomLeft || !withinLength;
    return t;
}

const char* stateName(RecorderState state)
{
    switch (state) {
    case State::Idle: return "Idle";
    case State::Starting: return "Starting";
    case State::Recording: return "Recording";
    case State::CheckingDrives: return "CheckingDrives";
    case State::Stopping: return "Stopping";
    case State::RollingOver: return "RollingOver";
    case State::Closing: return "Closing";
    }
    return "?";
}

const char* actionName(RecorderAction::Kind kind)
{
    switch (kind) {
    case Kind::ChooseDrive: return "ChooseDrive";
    case Kind::CheckDrives: return "CheckDrives";
    case Kind::StartLog: return "StartLog";
    case Kind::WaitForSecond: return "WaitForSecond";
    case Kind::AskRecording: return "AskRecording";
    case Kind::StopCapture: return "StopCapture";
    case Kind::RenameToFinished: return "RenameToFinished";
    case Kind::ClearFileName: return "ClearFileName";
    case Kind::Yield: return "Yield";
    case Kind::ShowRecording: return "ShowRecording";
    case Kind::ShowIdle: return "ShowIdle";
    case Kind::StartElapsedTimer: return "StartElapsedTimer";
    case Kind::StopElapsedTimer: return "StopElapsedTimer";
    case Kind::ShowElapsed: return "ShowElapsed";
    case Kind::RefreshPlaybackList: return "RefreshPlaybackList";
    case Kind::Resume: return "Resume";
    case Kind::FinishPath: return "FinishPath";
    }
    return "?";
}

} // namespace logger
