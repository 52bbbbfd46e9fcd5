#include "logger/RecordingResume.h"

#include "core/RunStep.h"
#include "logger/DriveInventory.h"
#include "logger/LoggerContext.h"
#include "platform/debug/DebugOutput.h"

#include <QTimer>

#include <cmath>

namespace logger {

RecordingResume::RecordingResume(LoggerContext& ctx, QObject* parent)
    : QObject(parent), ctx_(ctx), retry_(new QTimer(this)), room_(new QTimer(this))
{
    retry_->setObjectName(QStringLiteral("tmrResume"));
    retry_->setInterval(10'000);
    room_->setInterval(1000);
    connect(retry_, &QTimer::timeout, this, &RecordingResume::retryDue);
    connect(room_, &QTimer::timeout, this, &RecordingResume::checkRoom);
}

void RecordingResume::setWanted(bool wanted)
{
    wanted_ = wanted;
    if (wanted || !outage_)
        return;
    outage_ = false;
    retry_->stop();
    room_->stop();
}

void RecordingResume::noteFailure(Cause cause, std::string why)
{
    cause_ = cause;
    why_ = std::move(why);
}

void RecordingResume::settle(bool recording)
{
    if (recording) {
        if (outage_) {
            const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - since_).count();
            debug::write("Recording resumed on " + ctx_.state.recordingDrive + " after " +
                             std::to_string(std::lround(seconds)) + " s without a log\n",
                         debug::Priority::Warning);
        }
        outage_ = false;
        boxShown_ = false;
        lines_.reset();
        retry_->stop();
        room_->stop();
        return;
    }
    if (!wanted_)
        return;
    if (!outage_) {
        outage_ = true;
        since_ = std::chrono::steady_clock::now();
        debug::write("Recording stopped: " + (why_.empty() ? std::string("no log could be started") : why_) +
                         "; it resumes by itself as soon as it can (tried every 10 s)\n",
                     debug::Priority::Warning);
        retry_->start();
    }
    if (cause_ == Cause::NoRoom) {
        if (!room_->isActive())
            room_->start();
    } else {
        room_->stop();
    }
}

void RecordingResume::checkRoom()
{
    // Only the free space of the selected drives, which costs a statvfs each;
    // the try itself (the drive choice with its table, the capture) waits for
    // a drive that has room.
    const std::int64_t threshold = static_cast<std::int64_t>(ctx_.state.reserve) * 1'000'000 + 500'000;
    bool room = false;
    core::runStep("RecordingResume", [&] {
        for (const std::string& drive : ctx_.state.goodDrives)
            room = room || DriveFreeBytes(ctx_, drive) >= threshold;
    });
    if (room)
        emit retryDue();
}

} // namespace logger
