#include "logger/LogRecorder.h"

#include "core/Formatting.h"
#include "core/RunStep.h"
#include "logger/Availability.h"
#include "logger/DriveChoice.h"
#include "logger/DriveInventory.h"
#include "logger/LogEventLines.h"
#include "logger/RecordPanel.h"
#include "logger/RecordingOrder.h"
#include "logger/Settings.h"
#include "platform/debug/DebugOutput.h"
#include "platform/drives/RenameNoReplace.h"

#include <QDateTime>
#include <QLabel>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/stat.h>

namespace logger {

using Kind = RecorderAction::Kind;

LogRecorder::LogRecorder(LoggerContext& ctx, QObject* parent)
    : QObject(parent), ctx_(ctx), tmrElapsed_(new QTimer(this)), resume_(new RecordingResume(ctx, this)),
      secondWait_(new QTimer(this))
{
    tmrElapsed_->setObjectName(QStringLiteral("tmrElapsed"));
    tmrElapsed_->setInterval(501);
    connect(tmrElapsed_, &QTimer::timeout, this, &LogRecorder::elapsedTick);
    connect(resume_, &RecordingResume::retryDue, this, &LogRecorder::retryStart);
    secondWait_->setSingleShot(true);
    connect(secondWait_, &QTimer::timeout, this, [this] { run(onSecondReached(machine_, waitingDrive_)); });
}

std::string LogRecorder::recordingName(const QDateTime& start)
{
    return start.toString(QStringLiteral("yyMMddHHmmss")).toStdString() + " .wav";
}

std::string LogRecorder::finishedName(const std::string& recordingPath, const QTime& stop)
{
    const std::string base = recordingPath.size() >= 4 ? recordingPath.substr(0, recordingPath.size() - 4) : "";
    return base + " - " + stop.toString(QStringLiteral("HHmmss")).toStdString() + ".wav";
}

void LogRecorder::requestStart()
{
    resume_->setWanted(true);
    run(onStartRequest(machine_));
}

void LogRecorder::requestStop()
{
    resume_->setWanted(false);
    run(onStopRequest(machine_));
}

void LogRecorder::StartNewLog(const std::string& drive)
{
    resume_->setWanted(true);
    run(onStartOnDrive(machine_, drive));
}

void LogRecorder::retryStart()
{
    if (machine_.state == RecorderState::Idle && resume_->wanted())
        run(onStartRequest(machine_));
}

bool LogRecorder::StopLog()
{
    requestStop();
    return true;
}

void LogRecorder::elapsedTick()
{
    const std::uint32_t nowMs = ctx_.clock.milliseconds();
    tick_ = measureTick(ctx_.state, nowMs);
    bool rollOver = tick_.limitReached;
    if (machine_.state == RecorderState::Recording || machine_.state == RecorderState::CheckingDrives) {
        watchWallClock(nowMs);
        rollOver = rollOver || logFileGone();
        tellFirstFrame();
    }
    run(onTick(machine_, rollOver));
}

void LogRecorder::closeWindow()
{
    resume_->setWanted(false);
    run(onClose(machine_, readControl("Unload")));
}

void LogRecorder::run(RecorderTransition transition)
{
    // While recording is wanted, what a path writes goes through the outage's
    // limit: noted outside an outage, so that the tries after a failure hold
    // back what it said, and held back within one.
    std::optional<debug::RepeatLimit::Scope> lines;
    if (runDepth_ == 0 && resume_->wanted())
        lines.emplace(resume_->lines(),
                      resume_->inOutage() ? debug::RepeatLimit::Mode::HoldBack : debug::RepeatLimit::Mode::NoteOnly);
    ++runDepth_;
    struct Depth {
        int& depth;
        ~Depth() { --depth; }
    } depth{runDepth_};
    for (;;) {
        // Set before the actions run: an event that arrives during their
        // yields is answered from the machine as it is then.
        const bool moved = transition.next.state != machine_.state;
        machine_ = transition.next;
        if (moved)
            emit stateChanged();
        std::optional<RecorderTransition> reported;
        for (const RecorderAction& action : transition.actions) {
            reported = perform(action);
            if (reported)
                break; // the last of its list
        }
        if (!reported)
            break;
        transition = std::move(*reported);
    }
    // Settled: an outage begins or ends here (nested runs leave it to the
    // outermost, which sees where the path has come to).
    if (runDepth_ == 1 && (machine_.state == RecorderState::Idle || machine_.state == RecorderState::Recording)) {
        lines.reset(); // the outage's own lines are never held back
        resume_->settle(machine_.state == RecorderState::Recording);
    }
}

ControlReport LogRecorder::readControl(const char* procedure)
{
    bool recording = false;
    if (!core::runStep(procedure, [&] { recording = ctx_.control.recording(); }))
        return ControlReport::Unreadable;
    return recording ? ControlReport::Recording : ControlReport::NotRecording;
}

std::optional<RecorderTransition> LogRecorder::perform(const RecorderAction& action)
{
    switch (action.kind) {
    case Kind::ChooseDrive: {
        std::string drive;
        const WhenNoRoom whenNoRoom = resume_->whenNoRoom();
        const auto noRoom = [this] {
            resume_->noteFailure(RecordingResume::Cause::NoRoom, "no selected drive has room for the next log");
        };
        core::runStep("ChooseRecordDrive", [&] { drive = ChooseRecordDrive(ctx_, whenNoRoom, noRoom); });
        if (drive.empty()) {
            noRoom(); // also when the choice failed before it could say so
            if (whenNoRoom == WhenNoRoom::SayNoMoreSpace)
                resume_->noteBoxShown();
        }
        return onDriveChosen(machine_, drive);
    }
    case Kind::CheckDrives:
        core::runStep("ChooseRecordDrive", [&] { ChooseRecordDrive(ctx_, WhenNoRoom::SayNothing); });
        return onDrivesChecked(machine_);
    case Kind::StartLog:
        return startLog(action.drive);
    case Kind::WaitForSecond:
        waitForSecond(action.drive);
        break;
    case Kind::AskRecording:
        return onRecordingReported(machine_, readControl("StopLog"));
    case Kind::StopCapture:
        core::runStep(machine_.state == RecorderState::Closing ? "Unload" : "StopLog",
                      [&] { ctx_.control.recordStop(); });
        break;
    case Kind::RenameToFinished:
        renameToFinished();
        break;
    case Kind::ClearFileName:
        core::runStep("StopLog", [&] { ctx_.control.setFileName(""); });
        break;
    case Kind::Yield:
        ctx_.yieldNow();
        break;
    case Kind::ShowRecording:
        if (ctx_.panel)
            ctx_.panel->SetRecordingDisplay("ON");
        break;
    case Kind::ShowIdle:
        if (ctx_.panel)
            ctx_.panel->SetRecordingDisplay("OFF");
        ShowPendingFormat(ctx_); // a format chosen while the log ran shows from here on
        break;
    case Kind::StartElapsedTimer:
        if (!tmrElapsed_->isActive())
            tmrElapsed_->start();
        break;
    case Kind::StopElapsedTimer:
        tmrElapsed_->stop();
        break;
    case Kind::ShowElapsed:
        showElapsed();
        break;
    case Kind::RefreshPlaybackList:
        if (ctx_.playback) {
            bool listed = false;
            core::runStep("StopLog", [&] { listed = ctx_.playback->rescanLogList(); });
            if (listed)
                core::runStep("StopLog", [&] { ctx_.playback->loadSelectedLog(false); });
        }
        break;
    case Kind::Resume:
        return onResumed(machine_);
    case Kind::FinishPath:
        return onPathFinished(machine_, readControl("LogRecorder"));
    }
    return std::nullopt;
}

std::optional<RecorderTransition> LogRecorder::startLog(const std::string& drive)
{
    bool recording = true;
    if (!core::runStep("StartNewLog", [&] { recording = ctx_.control.recording(); }) || recording)
        return onStartRefused(machine_); // a log is already running, or the control cannot say

    // The folder may have gone since the last log (removed, renamed, a drive
    // that came back empty); it is made before every start. createFolder never
    // makes the drive's own folder, so a drive that is not there stays so.
    const std::string folder = drive + core::kLogFolder;
    if (!ctx_.drives.createFolder(folder)) {
        const std::string why = "the log folder " + folder + " cannot be made";
        debug::write("StartNewLog: no log is recorded on " + drive + " (" + why + ")\n", debug::Priority::Warning);
        resume_->noteFailure(RecordingResume::Cause::Other, why);
        return onStartRefused(machine_);
    }
    const QDateTime now = ctx_.clock.now();
    if (stampTaken(drive, now))
        return onStampTaken(machine_, drive);
    const std::string path = folder + "\\" + recordingName(now);
    std::string nativeFile;
    core::runStep("StartNewLog", [&] {
        // The control writes the file itself: it is given the file's own path.
        const auto native = ctx_.drives.nativePath(path);
        if (!native)
            throw std::runtime_error("no folder for " + path);
        nativeFile = native->string();
        ctx_.control.setFileName(nativeFile);
    });
    if (ctx_.panel)
        core::runStep("StartNewLog", [&] { ctx_.panel->lblStartTime->setText(core::formatLongTime(now.time())); });
    ctx_.state.logStartTicks = ctx_.clock.milliseconds();
    ctx_.state.logStartTime = now.toSecsSinceEpoch();
    ctx_.state.logStartFreeBytes = DriveFreeBytes(ctx_, drive);
    std::string failure;
    core::runStep("StartNewLog", [&] {
        try {
            if (ctx_.control.recordStart() == 0)
                failure = "the capture control did not make its file";
        } catch (const std::exception& error) {
            failure = error.what();
            throw;
        }
    });

    if (!core::runStep("StartNewLog", [&] { recording = ctx_.control.recording(); }))
        return onStartRefused(machine_);
    // The control may run even when it could not create the file (Unable to
    // create file.): that is no log, and the logger must not show one.
    if (recording && failure.empty() && !ctx_.drives.fileExists(path))
        failure = "the file is not there";
    if (!failure.empty()) {
        debug::write("StartNewLog: no log is recorded in " + path + " (" + failure + ")" +
                         (recording ? "; the capture is stopped\n" : "\n"),
                     debug::Priority::Warning);
        resume_->noteFailure(RecordingResume::Cause::Other, failure);
        return recording ? onStartFailed(machine_) : onStartRefused(machine_);
    }
    if (!recording) {
        resume_->noteFailure(RecordingResume::Cause::Other, "the capture control did not start");
        return onStartRefused(machine_);
    }
    ctx_.state.recordingDrive = drive; // before the panel shows it
    debug::write(logStartedLine(nativeFile, drive), debug::Priority::Info);
    firstFrameTold_ = false;
    nativeLog_ = nativeFile;
    if (ctx_.archive)
        core::runStep("StartNewLog", [&] {
            ctx_.archive->logStarted(drive, nativeFile, ctx_.control.samplesPerSec(), ctx_.control.bitsPerSample(),
                                     ctx_.control.channels());
        });
    logPath_ = path;
    logStart_ = now;
    wallOffsetMs_ = 0;
    return onLogStarted(machine_);
}

bool LogRecorder::stampTaken(const std::string& drive, const QDateTime& stamp)
{
    // Names begin with their start stamp and a blank. A stamp is taken when a
    // log of the catalogue on this drive begins with it (a log started and
    // stopped within this second: the finished name of the new log could be
    // its name), or when anything has its recording name (an abandoned log,
    // which the control, creating its file anew, would truncate). The
    // catalogue is current since the last refresh, which every stop and
    // deletion makes, so a start looks up a few names however many logs the
    // folder holds.
    const core::LogCatalogStore& catalog = ctx_.state.logCatalog;
    const std::string name = recordingName(stamp);
    bool there = false;
    core::runStep("StartNewLog", [&] {
        const auto native = ctx_.drives.nativePath(drive + core::kLogFolder + "\\" + name);
        struct stat st {};
        there = native && ::lstat(native->c_str(), &st) == 0;
    });
    return there || catalog.hasStamp(std::string_view(name).substr(0, 13), drive);
}

void LogRecorder::waitForSecond(const std::string& drive)
{
    // Until just past the next second of the wall clock, where the start looks
    // again; nothing waits meanwhile.
    waitingDrive_ = drive;
    const int intoSecond = ctx_.clock.now().time().msec();
    secondWait_->start(std::max(1000 - intoSecond, 0) + 2);
}

bool LogRecorder::logFileGone()
{
    bool gone = false;
    core::runStep("tmrElapsed", [&] { gone = !logPath_.empty() && !ctx_.drives.fileExists(logPath_); });
    if (!gone)
        return false;
    debug::write("The log " + logPath_ + " is no longer in its folder (the folder was removed or renamed); " +
                     "the next log starts now\n",
                 debug::Priority::Warning);
    std::string native = logPath_;
    core::runStep("tmrElapsed", [&] {
        if (const auto path = ctx_.drives.nativePath(logPath_))
            native = path->string();
    });
    emit logInterrupted(QStringLiteral("the log's file was removed from its folder while it was recorded"),
                        QString::fromStdString(native), QString::fromStdString(ctx_.state.recordingDrive));
    return true;
}

void LogRecorder::watchWallClock(std::uint32_t nowMs)
{
    if (!logStart_.isValid())
        return;
    const std::uint32_t elapsedMs = nowMs - ctx_.state.logStartTicks;
    const std::int64_t expected = logStart_.toMSecsSinceEpoch() + elapsedMs + wallOffsetMs_;
    const std::int64_t moved = ctx_.clock.now().toMSecsSinceEpoch() - expected;
    if (std::llabs(moved) <= 2000)
        return;
    wallOffsetMs_ += moved;
    const std::int64_t seconds = (moved + (moved < 0 ? -500 : 500)) / 1000;
    debug::write("The wall clock moved by " + std::string(seconds > 0 ? "+" : "") + std::to_string(seconds) +
                     " s while " + logPath_ + " was recorded; the log keeps the time it started at, " +
                     "and the next log is named by the new time\n",
                 debug::Priority::Warning);
}

void LogRecorder::tellFirstFrame()
{
    if (!ctx_.archive || firstFrameTold_ || nativeLog_.empty())
        return;
    std::optional<peltavox::FirstFrameTime> time;
    core::runStep("tmrElapsed", [&] { time = ctx_.control.firstFrameTime(); });
    if (!time)
        return; // its first audio has not come yet
    firstFrameTold_ = true;
    core::runStep("tmrElapsed", [&] {
        ctx_.archive->firstFrameKnown(nativeLog_, time->unixMicros, time->stream, time->frame);
    });
}

void LogRecorder::renameToFinished()
{
    // A log stopped before a tick found its first frame's time: the control
    // still gives it, for the recording it has just stopped.
    tellFirstFrame();
    nativeLog_.clear();
    std::string renamed;
    std::string finished; // the log's own path, under the name it has now
    std::string recordingPath;
    const std::uint32_t lengthMs = ctx_.clock.milliseconds() - ctx_.state.logStartTicks;
    core::runStep("StopLog", [&] {
        const std::string from = ctx_.control.fileName();
        finished = from;
        recordingPath = from;
        // Its start as named plus its real length: never an end before its
        // start because the wall clock went back, nor a length it did not have.
        const QDateTime stop = logStart_.isValid() ? logStart_.addMSecs(lengthMs) : ctx_.clock.now();
        const std::string to = finishedName(from, stop.time());
        std::error_code error;
        // The finished name never replaces anything that is there already.
        if (from.empty() || (!drives::renameNoReplace(from, to, error) && error == std::errc::file_exists))
            throw std::runtime_error("the log " + from + " keeps its recording name");
        if (error)
            throw std::runtime_error("the log " + from + " could not be renamed: " + error.message());
        renamed = std::filesystem::path(to).filename().string();
        finished = to;
    });
    if (!finished.empty()) {
        const LogEnd end = machine_.state == RecorderState::RollingOver ? LogEnd::RolledOver
                           : machine_.state == RecorderState::Closing   ? LogEnd::Closed
                                                                        : LogEnd::Stopped;
        const std::optional<std::uint64_t> frames = framesInLog(finished);
        debug::write(logFinishedLine(finished, end, lengthMs, frames), debug::Priority::Info);
        if (ctx_.archive)
            core::runStep("StopLog", [&] { ctx_.archive->logFinished(recordingPath, finished, end, frames); });
    }
    // Later than every log before it, whatever the wall clock did: the list
    // and auto-delete take the logs in that order.
    if (!renamed.empty())
        core::runStep("StopLog", [&] {
            keepRecordingOrder(ctx_, ctx_.state.recordingDrive + core::kLogFolder + "\\" + renamed);
        });
}

void LogRecorder::showElapsed()
{
    RecordPanel* panel = ctx_.panel;
    if (!panel)
        return;
    panel->lblElapsed->setText(core::formatElapsed(tick_.seconds));
    panel->lblLogSize->setText(core::formatGroupedTwoDecimals(tick_.bytesSoFar / 1'000'000.0));
    core::runStep("tmrElapsed", [&] {
        // At the format this log is recorded in, whatever the control holds for the next.
        panel->lblTimeLeft->setText(
            FormatTimeAvailableAt(ctx_.state, ctx_.state.currentBytesPerSecond, tick_.bytesUsed));
    });
}

} // namespace logger
