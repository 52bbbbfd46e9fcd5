#pragma once
// The recorder's state machine: which log path is under way, which request
// waits for it, and what the panel was last told. Pure: each transition takes
// the machine as it is and one event (with the few facts it needs, such as what
// the capture control reports) and gives the next machine and the actions to
// carry out, in order. It does no I/O, shows no box and touches no timer or
// widget; LogRecorder carries the actions out.
//
// Paths. Starting, Stopping and RollingOver are paths: sequences of actions
// that yield to waiting window events (the stop's yields, the drive choice's
// auto-delete and its "NO MORE SPACE" box). An event that arrives while a path
// is under way is answered from the path's state: a start or stop request is
// queued (the latest wins) and carried out once the path has finished; a tick is
// skipped; a close turns the machine to Closing, and the path's remaining
// decisions then start nothing more. A path ends with FinishPath; its answer
// brings the panel in line with what the control reports and runs the queued
// request.
//
// The running log keeps its tick, its length and its reserve through everything
// but its own stop and rollover: a start request while it runs is no path. It
// only runs the drive choice (CheckingDrives), which may delete and yield but
// shows no "NO MORE SPACE" box, since no log can start then; the box's modal
// wait would otherwise keep the log from rolling over.
//
// Coalescing. A start that finds its second taken (a log began in it, as when
// starts and stops come faster than one a second) waits for the next second
// without blocking; a stop request during the wait cancels the start, a start
// request is queued as during any path. So starts that come faster than one a
// second are coalesced, never stacked into later seconds.
//
// Results. ChooseDrive, CheckDrives, StartLog, AskRecording, Resume and FinishPath report
// back: the executor answers each with the matching on... transition below,
// made from the machine as it is then (an event that arrived during the yields
// before may have changed it). Such an action is always the last of its list.

#include "core/ProgramState.h"

#include <cstdint>
#include <string>
#include <vector>

namespace logger {

enum class RecorderState {
    // No log, no path; the panel shows OFF.
    Idle,
    // A start request's path: the drive choice (which may auto-delete, yield
    // and say "NO MORE SPACE"), then the log's start on the chosen drive; when
    // the second of the start is taken by a log already, the start waits for
    // the next second (awaitingSecond), and a stop request meanwhile cancels it.
    Starting,
    // A log runs (the panel shows ON) and no path is under way; the elapsed
    // timer ticks.
    Recording,
    // A log runs and a start request's drive choice is under way (auto-delete
    // and its yields, no box). As Recording for every event: a tick may roll
    // the log over, a stop request stops it, a close closes; only a further
    // start request is dropped, as it would do what is being done.
    CheckingDrives,
    // A stop request's path: the control is asked whether it records; if so
    // StopLog's steps (timer off, RecordStop, finished name, two yields, file
    // name cleared, panel OFF, a yield, the playback list refreshed).
    Stopping,
    // A tick past the log's length or its drive's reserve: StopLog's steps
    // (when the control records), a yield, the drive choice, the next log's
    // start (which may wait for a free second as a start does).
    RollingOver,
    // The window's unload: a running log is stopped and renamed (RecordStop,
    // yield, finished name, yield) and nothing else; the file name stays, the
    // panel and the list are left. Final: no log starts after it, requests and
    // ticks are dropped.
    Closing,
};

enum class QueuedRequest { None, Start, Stop };

// What the capture control says when it is asked whether it records.
enum class ControlReport { Recording, NotRecording, Unreadable };

struct RecorderMachine {
    RecorderState state = RecorderState::Idle;
    QueuedRequest queued = QueuedRequest::None;
    // What the panel was last told: ON (true) or OFF. Outside a path and
    // Closing it matches the state (Recording or Idle).
    bool panelOn = false;
    // The path's start waits for the next second (WaitForSecond): a log began
    // in this one already, and a name never runs ahead of its real start.
    bool awaitingSecond = false;

    bool operator==(const RecorderMachine&) const = default;
};

struct RecorderAction {
    enum class Kind {
        ChooseDrive,       // ChooseRecordDrive; reports onDriveChosen
        CheckDrives,       // ChooseRecordDrive without its box, for a start while a log runs; reports onDrivesChecked
        StartLog,          // StartNewLog's start on `drive`; reports onLogStarted, onStartRefused, onStartFailed or onStampTaken
        WaitForSecond,     // arms the wait for the next second; its end comes as onSecondReached
        AskRecording,      // the control's Recording, for StopLog; reports onRecordingReported
        StopCapture,       // RecordStop
        RenameToFinished,  // the running log's finished name
        ClearFileName,     // FileName := ""
        Yield,             // lets the waiting window events run
        ShowRecording,     // the panel: "ON"
        ShowIdle,          // the panel: "OFF"
        StartElapsedTimer, // tmrElapsed on (a running timer keeps its count)
        StopElapsedTimer,  // tmrElapsed off
        ShowElapsed,       // the tick's elapsed time, log size and available time
        RefreshPlaybackList, // and, when it lists a log, LoadPlaybackLog(false)
        Resume,            // the path goes on after its yield; reports onResumed
        FinishPath,        // reads the control's Recording; reports onPathFinished
    };
    Kind kind;
    std::string drive; // StartLog's

    bool operator==(const RecorderAction&) const = default;
    // True for the actions whose result the executor feeds back.
    bool reports() const;
};

struct RecorderTransition {
    RecorderMachine next;
    std::vector<RecorderAction> actions;
};

// True while Starting, Stopping or RollingOver.
bool pathUnderWay(RecorderState state);

// Requests: the buttons, the triggers and other programs' commands.
RecorderTransition onStartRequest(const RecorderMachine& m);
RecorderTransition onStopRequest(const RecorderMachine& m);
// StartNewLog called on its own with a drive: the start request's path without
// its drive choice. The empty drive (no drive had room) starts nothing; while a
// path is under way it is queued as a start request.
RecorderTransition onStartOnDrive(const RecorderMachine& m, const std::string& drive);
// tmrElapsed's tick; `limitReached` as measureTick gives it.
RecorderTransition onTick(const RecorderMachine& m, bool limitReached);
// The window's unload, with what the control reports then.
RecorderTransition onClose(const RecorderMachine& m, ControlReport control);

// Results of the actions that report back.
RecorderTransition onDriveChosen(const RecorderMachine& m, const std::string& drive);
RecorderTransition onLogStarted(const RecorderMachine& m);
RecorderTransition onStartRefused(const RecorderMachine& m);
// The current second is taken by a log already: the start on `drive` waits
// for the next one. The wait's end, with the same drive.
RecorderTransition onStampTaken(const RecorderMachine& m, const std::string& drive);
RecorderTransition onSecondReached(const RecorderMachine& m, const std::string& drive);
// The control records but its file was not made (a folder that cannot be
// written): the capture is stopped and the start counts as refused.
RecorderTransition onStartFailed(const RecorderMachine& m);
RecorderTransition onDrivesChecked(const RecorderMachine& m);
RecorderTransition onRecordingReported(const RecorderMachine& m, ControlReport control);
RecorderTransition onResumed(const RecorderMachine& m);
RecorderTransition onPathFinished(const RecorderMachine& m, ControlReport control);

// One tick's figures of the running log.
struct TickMeasure {
    double seconds = 0;        // since the log's start
    double bytesSoFar = 0;     // at the format's bytes per second
    std::int64_t bytesUsed = 0; // bytesSoFar rounded half to even
    // The drive's free space at the start, less bytesUsed, is below the
    // reserve, or the log is past its maximum length.
    bool limitReached = false;
};
// `nowMs` is the millisecond counter; the difference to LogStartTicks is taken
// unsigned, so the counter's wrap does not disturb a log's elapsed time.
TickMeasure measureTick(const core::ProgramState& state, std::uint32_t nowMs);

// Readable names, for the debug channel and the tests.
const char* stateName(RecorderState state);
const char* actionName(RecorderAction::Kind kind);

} // namespace logger
