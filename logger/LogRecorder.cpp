#include "logger/LogRecorder.h"

#include "core/Formatting.h"
#include "core/RunStep.h"
#include "logger/Availability.h"
#include "logger/DriveChoice.h"
#include "logger/DriveInventory.h"
#include "logger/RecordPanel.h"
#include "platform/debug/DebugOutput.h"
#include "platform/drives/RenameNoReplace.h"

#include <QLabel>
#include <QTimer>

#include <cmath>
#include <filesystem>

namespace logger {

class LogRecorder::PathGuard {
public:
    explicit PathGuard(LogRecorder& r) : r_(r) { ++r_.pathDepth_; }
    ~PathGuard()
    {
        if (--r_.pathDepth_ == 0) {
            r_.syncPanel();
            r_.runPending();
        }
    }
    PathGuard(const PathGuard&) = delete;
    PathGuard& operator=(const PathGuard&) = delete;

private:
    LogRecorder& r_;
};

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
    if (closing_)
        return;
    if (pathDepth_ > 0) {
        pending_ = Request::Start;
        return;
    }
    startPath();
}

void LogRecorder::startPath()
{
    PathGuard guard(*this);
    std::string drive;
    core::runStep("ChooseRecordDrive", [&] { drive = ChooseRecordDrive(ctx_); });
    if (!closing_)
        StartNewLog(drive);
}

void LogRecorder::requestStop()
{
    if (pathDepth_ > 0) {
        pending_ = Request::Stop;
        return;
    }
    StopLog();
}

void LogRecorder::runPending()
{
    const Request request = pending_;
    pending_ = Request::None;
    if (request == Request::Start)
        requestStart();
    else if (request == Request::Stop)
        requestStop();
}

void LogRecorder::syncPanel()
{
    bool recording = false;
    if (!core::runStep("LogRecorder", [&] { recording = ctx_.control.recording(); }))
        return;
    if (recording == panelRecording_ || closing_)
        return;
    if (!recording)
        tmrElapsed_->stop();
    panelRecording_ = recording;
    if (ctx_.panel)
        ctx_.panel->SetRecordingDisplay(recording ? "ON" : "OFF");
}

void LogRecorder::StartNewLog(const std::string& drive)
{
    if (drive.empty() || closing_)
        return;
    bool recording = true;
    if (!core::runStep("StartNewLog", [&] { recording = ctx_.control.recording(); }) || recording)
        return; // a log is already running, or the control cannot say

    const QDateTime now = ctx_.clock.now();
    const std::string path = drive + core::kLogFolder + "\\" + recordingName(now);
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
    ctx_.state.logStartFreeBytes = DriveFreeBytes(ctx_, drive);
    core::runStep("StartNewLog", [&] { ctx_.control.recordStart(); });

    if (core::runStep("StartNewLog", [&] { recording = ctx_.control.recording(); }) && recording) {
        ctx_.state.recordingDrive = drive;
        panelRecording_ = true;
        if (ctx_.panel)
            ctx_.panel->SetRecordingDisplay("ON");
        else
            tmrElapsed_->start();
    }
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

bool LogRecorder::StopLog()
{
    bool recording = false;
    if (!core::runStep("StopLog", [&] { recording = ctx_.control.recording(); }) || !recording)
        return true;
    PathGuard guard(*this);
    tmrElapsed_->stop();
    core::runStep("StopLog", [&] { ctx_.control.recordStop(); });
    renameToFinished();
    ctx_.yieldNow();
    ctx_.yieldNow();
    core::runStep("StopLog", [&] { ctx_.control.setFileName(""); });
    panelRecording_ = false;
    if (ctx_.panel)
        ctx_.panel->SetRecordingDisplay("OFF");
    ctx_.yieldNow();
    if (ctx_.playback) {
        bool listed = false;
        core::runStep("StopLog", [&] { listed = ctx_.playback->refreshPlaybackList(); });
        if (listed)
            core::runStep("StopLog", [&] { ctx_.playback->loadPlaybackLog(false); });
    }
    return true;
}

void LogRecorder::elapsedTick()
{
    if (pathDepth_ > 0 || closing_)
        return; // a stop or rollover under way, or the window closing
    core::ProgramState& state = ctx_.state;
    // Unsigned difference: the counter's wrap does not disturb a log's elapsed time.
    const std::uint32_t elapsedMs = ctx_.clock.milliseconds() - state.logStartTicks;
    const double seconds = elapsedMs / 1000.0;
    const double bytesSoFar = static_cast<double>(state.currentBytesPerSecond) * seconds;
    if (RecordPanel* panel = ctx_.panel) {
        panel->lblElapsed->setText(core::formatElapsed(seconds));
        panel->lblLogSize->setText(core::formatGroupedTwoDecimals(bytesSoFar / 1'000'000.0));
        core::runStep("tmrElapsed", [&] {
            panel->lblTimeLeft->setText(
                FormatTimeAvailable(state, ctx_.control, static_cast<std::int64_t>(core::roundHalfEven(bytesSoFar))));
        });
    }
    const std::int64_t reserveBytes = static_cast<std::int64_t>(state.reserve) * 1'000'000;
    const bool roomLeft = state.logStartFreeBytes - static_cast<std::int64_t>(core::roundHalfEven(bytesSoFar)) >= reserveBytes;
    const bool withinLength = seconds <= static_cast<double>(state.maxTime) * 60.0;
    if (roomLeft && withinLength)
        return;

    PathGuard guard(*this);
    StopLog();
    ctx_.yieldNow();
    if (closing_)
        return;
    std::string drive;
    core::runStep("ChooseRecordDrive", [&] { drive = ChooseRecordDrive(ctx_); });
    if (!closing_)
        StartNewLog(drive);
}

void LogRecorder::closeWindow()
{
    closing_ = true;
    pending_ = Request::None;
    bool recording = false;
    if (!core::runStep("Unload", [&] { recording = ctx_.control.recording(); }) || !recording)
        return;
    ++pathDepth_; // no tick may roll over while the window closes
    core::runStep("Unload", [&] { ctx_.control.recordStop(); });
    ctx_.yieldNow();
    renameToFinished();
    ctx_.yieldNow();
    --pathDepth_;
}

} // namespace logger
