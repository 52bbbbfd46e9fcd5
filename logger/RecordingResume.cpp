/*
 * Turns reported start failures and settled states into an outage with two timers. noteFailure
 * stores the cause and may open the outage at once; settle opens it otherwise, picks the timers by
 * that cause, and closes it once a log runs. Both timers only emit retryDue; the start itself is
 * left to whoever receives it.
 */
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
    endOutage();
}

std::string RecordingResume::outageReason() const
{
    if (!outage_)
        return {};
    return why_.empty() ? std::string("no log could be started") : why_;
}

void RecordingResume::noteFailure(Cause cause, std::string why)
{
    // Stored before the early return, so a settle that opens the outage later still has this
    // reason, and one already open takes the newest cause.
    cause_ = cause;
    why_ = std::move(why);
    if (!wanted_ || outage_)
        return;
    bool recording = true;
    try {
        recording = ctx_.control.recording();
    } catch (const CaptureControlError&) {
        recording = false; // a control that cannot say records no log
    }
    if (!recording)
        beginOutage();
}

void RecordingResume::settle(bool recording)
{
    if (recording) {
        if (outage_) {
            const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - since_).count();
            debug::write("Recording resumed on " + ctx_.state.recordingDrive + " after " +
                             std::to_string(std::lround(seconds)) + " s without a log\n",
                         debug::Priority::Warning);
            endOutage();
        }
        boxShown_ = false;
        lines_.reset();
        return;
    }
    if (!wanted_)
        return;
    if (!outage_)
        beginOutage();
    if (cause_ == Cause::NoRoom) {
        // Starting an active QTimer restarts its interval, so repeated settles leave a running
        // check alone.
        if (!room_->isActive())
            room_->start();
    } else {
        room_->stop();
    }
}

void RecordingResume::beginOutage()
{
    // Set before outageReason is asked, which returns an empty text while outage_ is false.
    outage_ = true;
    since_ = std::chrono::steady_clock::now();
    const std::string why = outageReason();
    debug::write("Recording stopped: " + why + "; it resumes by itself as soon as it can (tried every 10 s)\n",
                 debug::Priority::Warning);
    retry_->start();
    emit outageBegan(QString::fromStdString(why));
}

void RecordingResume::endOutage()
{
    outage_ = false;
    retry_->stop();
    room_->stop();
    emit outageEnded();
}

// A reserve of 10 asks for 10,500,000 free bytes; the widening to 64 bits comes before the
// multiplication, which would overflow 32 bits from a reserve of 2148.
void RecordingResume::checkRoom()
{
    // Only the free space of the selected drives, which costs a statvfs each;
    // the try itself (the drive choice with its table, the capture) waits for
    // a drive that has room.
    const std::int64_t threshold = static_cast<std::int64_t>(ctx_.state.reserve) * 1'000'000 + 500'000;
    // Stays false with no selected drive; after the first drive with room, the short circuit
    // queries no other.
    bool room = false;
    core::runStep("RecordingResume", [&] {
        for (const std::string& drive : ctx_.state.goodDrives)
            room = room || DriveFreeBytes(ctx_, drive) >= threshold;
    });
    if (room)
        emit retryDue();
}

} // namespace logger
