#pragma once
// Log start, stop and rollover, and the one command path that every source of
// start and stop requests goes through (the buttons, the triggers, commands from
// other programs, the window's closing).
//
// What happens when is RecorderStateMachine's (see there for the states); the
// recorder feeds it the events and carries out its actions: the control's
// calls, the renames, the panel, the message boxes through the drive choice,
// the yields, and its own timer tmrElapsed, which it starts and stops whether a
// panel is there or not. The panel only shows ON or OFF as it is told.
//
// StartNewLog(drive): the empty drive starts nothing; nor does a control that
// records already or cannot say. The drive's log folder is made first (it may
// have been removed since the last log); a folder that cannot be made is no
// start, and a warning says why. The path is drive + "\Veldoran Log Data\" +
// recordingName(now), given to the control as the file's own path. When a file
// of the folder or a listed log of the drive begins with that stamp already (a
// log started within this second), the start waits, without blocking, for the
// next second that none begins with: a name never runs ahead of its real start
// (see RecorderStateMachine.h for how faster requests are coalesced). Then
// lblStartTime (long time, now), LogStartTicks, LogStartFreeBytes, RecordStart,
// and when the control then records with its file made: RecordingDrive, an
// info line of the start with the file's own path (LogEventLines.h), the
// panel ON, tmrElapsed on. A control that records without its file (a folder
// that cannot be written) is stopped, a warning says why on the debug channel,
// and the panel stays idle; a rollover into such a folder ends the log chain.
// A start that the control refuses with an error is told there likewise.
//
// StopLog(): nothing when the control does not record; else tmrElapsed off,
// RecordStop, the finished name, two yields, FileName "", the panel OFF, a
// yield, RefreshPlaybackList and, when it lists a log, LoadPlaybackLog(false).
// The finished name's stop time is the log's start plus its real length, as
// the millisecond counter measured it, so that no name ends before it starts
// whatever the wall clock did meanwhile. Wherever a log is given its finished
// name (a stop, a rollover, the closing), an info line says so with its own
// path, how it ended, its length and its frames.
//
// Tick (every 501 ms): the elapsed time, log size and available time; past the
// log's length (MaxTime minutes) or with the drive's free space at the start,
// less the bytes so far, below Reserve x 1,000,000 the log rolls over: StopLog,
// a yield, ChooseRecordDrive, StartNewLog. A log whose file has gone from its
// folder (the folder removed or renamed while it recorded) rolls over at once,
// into a folder made anew. A wall clock that moved by more than 2 s against
// the counter while the log runs is one warning line; the log keeps its name's
// start and the next log is named by the new time.
//
// Told to the archive (ctx.archive, when there is one): each start with the
// log's native path and format; its first frame's time (the control's
// FirstFrameTime) at the first tick that finds it, or at the stop; each
// finished name with how the log ended and its frames.
//
// A recording that the program stopped (see RecordingResume.h) is resumed by
// the same start path as soon as it can be.
//
// A start request while a log runs runs ChooseRecordDrive (its auto-delete
// included) without its "NO MORE SPACE" box and starts nothing; the running
// log keeps its ticks meanwhile, so it rolls over and keeps its reserve.
//
// Close: with a log running, RecordStop, a yield, the finished name, a yield;
// the file name, the panel and the list stay as they are.
//
// Re-entrancy: the stop, the rollover, the drive choice and the closing yield to
// waiting window events, so a request can arrive in the middle of one of them.
// Such a request is kept (the latest one wins) and carried out once the path
// under way has finished; a tick that arrives meanwhile is skipped; once the
// window is closing no log is started. After every path the panel is brought in
// line with what the capture control reports. The drive choice of a start
// while a log runs is no path: events during its yields are answered as while
// recording.

#include "logger/LoggerContext.h"
#include "logger/RecorderStateMachine.h"
#include "logger/RecordingResume.h"

#include <QDateTime>
#include <QObject>

#include <optional>
#include <string>

class QTimer;

namespace logger {

class LogRecorder : public QObject {
    Q_OBJECT
public:
    explicit LogRecorder(LoggerContext& ctx, QObject* parent = nullptr);

    // tmrElapsed: 501 ms, running while a log is shown as recording.
    QTimer* elapsedTimer() const { return tmrElapsed_; }

    // The command path: ChooseRecordDrive then StartNewLog; StopLog.
    void requestStart();
    void requestStop();
    // The window's Unload: a running log is stopped and given its finished name.
    void closeWindow();
    bool isClosing() const { return machine_.state == RecorderState::Closing; }
    RecorderState state() const { return machine_.state; }
    RecordingResume& resume() { return *resume_; }
    // The wait of a start for a free second (single shot; for tests).
    QTimer* secondTimer() const { return secondWait_; }

    // The procedures on their own, for tests: StartNewLog on a given drive,
    // and StopLog, which is the stop request (always true).
    void StartNewLog(const std::string& drive);
    bool StopLog();
    // tmrElapsed's tick.
    void elapsedTick();

    // "960612143005 .wav" and "960612143005  - 143502.wav" rules.
    static std::string recordingName(const QDateTime& start);
    static std::string finishedName(const std::string& recordingPath, const QTime& stop);

signals:
    // The machine has gone into another state (emitted as it goes, before the
    // new state's actions run; a listener that looks at the logger's figures
    // connects queued).
    void stateChanged();
    // The running log's file went from its folder while it was recorded (the
    // tick that finds it so rolls over into a folder made anew): the audio
    // since it went is lost. `why` in words, the log's native path (under its
    // recording name) and its drive ("C:"). Emitted before the rollover runs.
    void logInterrupted(const QString& why, const QString& log, const QString& drive);

private:
    // Carries out a transition's actions and the transitions their results
    // give, until one asks for nothing more.
    void run(RecorderTransition transition);
    std::optional<RecorderTransition> perform(const RecorderAction& action);
    ControlReport readControl(const char* procedure);
    std::optional<RecorderTransition> startLog(const std::string& drive);
    bool stampTaken(const std::string& drive, const QDateTime& stamp);
    void renameToFinished();
    void showElapsed();
    // A start tried again in an outage, when the recorder is idle.
    void retryStart();
    void waitForSecond(const std::string& drive);
    // True when the running log's file is no longer where it is recorded.
    bool logFileGone();
    void watchWallClock(std::uint32_t nowMs);
    // The control's FirstFrameTime of the running log to the archive, once it
    // has one.
    void tellFirstFrame();

    LoggerContext& ctx_;
    QTimer* tmrElapsed_;
    RecordingResume* resume_;
    QTimer* secondWait_;
    std::string waitingDrive_;
    RecorderMachine machine_;
    TickMeasure tick_; // the tick being carried out, for ShowElapsed
    int runDepth_ = 0; // run() calls under way (events during yields nest them)
    // The running log: its drive path, its start as named, and how far the
    // wall clock has moved against the counter since (as already reported).
    std::string logPath_;
    QDateTime logStart_;
    std::int64_t wallOffsetMs_ = 0;
    // The running log's native path, and whether its first frame's time has
    // been told to the archive.
    std::string nativeLog_;
    bool firstFrameTold_ = false;
};

} // namespace logger
