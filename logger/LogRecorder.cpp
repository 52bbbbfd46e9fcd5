#include "logger/LogRecorder.h"

#include "core/Formatting.h"
#include "core/RunStep.h"
#include "logger/Availability.h"
#include "logger/DriveChoice.h"
#include "logger/DriveInventory.h"
#include "logger/RecordPanel.h"
#include "logger/Settings.h"
#include "platform/ascii/AsciiText.h"
#include "platform/debug/DebugOutput.h"
#include "platform/drives/RenameNoReplace.h"

#include <QDateTime>
#include <QLabel>
#include <QTimer>

#include <filesystem>
#include <sys/stat.h>

namespace logger {

using Kind = RecorderAction::Kind;

LogRecorder::LogRecorder(LoggerContext& ctx, QObject* parent) : QObject(parent), ctx_(ctx), tmrElapsed_(new QTimer(this))
{
    tmrElapsed_->setObjectName(QStringLiteral("tmrElapsed"));
    tmrElapsed_->setInterval(501);
    connect(tmrElapsed_, &QTimer::timeout, this, &LogRecorder::elapsedTick);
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
    run(onStartRequest(machine_));
}

void LogRecorder::requestStop()
{
    run(onStopRequest(machine_));
}

void LogRecorder::StartNewLog(const std::string& drive)
{
    run(onStartOnDrive(machine_, drive));
}

bool LogRecorder::StopLog()
{
    requestStop();
    return true;
}

void LogRecorder::elapsedTick()
{
    tick_ = measureTick(ctx_.state, ctx_.clock.milliseconds());
    run(onTick(machine_, tick_.limitReached));
}

void LogRecorder::closeWindow()
{
    run(onClose(machine_, readControl("Unload")));
}

void LogRecorder::run(RecorderTransition transition)
{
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
            return;
        transition = std::move(*reported);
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
        core::runStep("ChooseRecordDrive", [&] { drive = ChooseRecordDrive(ctx_); });
        return onDriveChosen(machine_, drive);
    }
    case Kind::CheckDrives:
        core::runStep("ChooseRecordDrive", [&] { ChooseRecordDrive(ctx_, WhenNoRoom::SayNothing); });
        return onDrivesChecked(machine_);
    case Kind::StartLog:
        return startLog(action.drive);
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

    const QDateTime now = ctx_.clock.now();
    const std::string path = drive + core::kLogFolder + "\\" + recordingName(freeStamp(drive, now));
    core::runStep("StartNewLog", [&] {
        // The control writes the file itself: it is given the file's own path.
        const auto native = ctx_.drives.nativePath(path);
        if (!native)
            throw std::runtime_error("no folder for " + path);
        ctx_.control.setFileName(native->string());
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
        return recording ? onStartFailed(machine_) : onStartRefused(machine_);
    }
    if (!recording)
        return onStartRefused(machine_);
    ctx_.state.recordingDrive = drive; // before the panel shows it
    return onLogStarted(machine_);
}

QDateTime LogRecorder::freeStamp(const std::string& drive, const QDateTime& now)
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
    const auto taken = [&](const QDateTime& stamp) {
        const std::string name = recordingName(stamp);
        bool there = false;
        core::runStep("StartNewLog", [&] {
            const auto native = ctx_.drives.nativePath(drive + core::kLogFolder + "\\" + name);
            struct stat st {};
            there = native && ::lstat(native->c_str(), &st) == 0;
        });
        const std::string_view prefix = std::string_view(name).substr(0, 13);
        for (std::size_t k = catalog.lowerBound(prefix, 0); !there && k < catalog.size() && catalog.name(k).starts_with(prefix); ++k)
            there = ascii::trim(catalog.drive(k), " ") == drive;
        return there;
    };
    QDateTime stamp = now;
    while (taken(stamp))
        stamp = stamp.addSecs(1);
    return stamp;
}

void LogRecorder::renameToFinished()
{
    core::runStep("StopLog", [&] {
        const std::string from = ctx_.control.fileName();
        const std::string to = finishedName(from, ctx_.clock.now().time());
        std::error_code error;
        // The finished name never replaces anything that is there already.
        if (from.empty() || (!drives::renameNoReplace(from, to, error) && error == std::errc::file_exists))
            throw std::runtime_error("the log " + from + " keeps its recording name");
        if (error)
            throw std::runtime_error("the log " + from + " could not be renamed: " + error.message());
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
