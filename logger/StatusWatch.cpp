#include "logger/StatusWatch.h"

#include "logger/Availability.h"
#include "logger/LogRecorder.h"
#include "logger/LoggerContext.h"
#include "platform/wavein/LostAudio.h"

#include <QTimer>

#include <cmath>
#include <limits>

namespace logger {
namespace {

constexpr int kRefreshMs = 1000;
// Refreshes a path may hold up before the status shows what is true meanwhile.
constexpr int kMostDeferred = 2;
// Refreshes in a row, and milliseconds, without new audio in the running log
// before the input counts as not reaching it.
constexpr int kRefreshesWithoutAudio = 2;
constexpr std::uint32_t kMostMsWithoutAudio = 2000;

} // namespace

StatusWatch::StatusWatch(LoggerContext& ctx, LogRecorder& recorder, QObject* parent)
    : QObject(parent), ctx_(ctx), recorder_(recorder), timer_(new QTimer(this))
{
    timer_->setInterval(kRefreshMs);
    connect(timer_, &QTimer::timeout, this, &StatusWatch::refresh);
    timer_->start();
    // Queued: the signal comes as the recorder goes into its new state, before
    // that state's actions (the control's start, the panel) have run.
    connect(&recorder_, &LogRecorder::stateChanged, this, [this] { update(false); }, Qt::QueuedConnection);
    QTimer::singleShot(0, this, [this] { update(false); });
}

void StatusWatch::refresh()
{
    update(true);
}

void StatusWatch::update(bool measureLevel)
{
    std::string file; // the log the control records into; "" when none
    try {
        if (ctx_.control.recording())
            file = ctx_.control.fileName();
    } catch (const CaptureControlError&) {
        file.clear(); // a control that cannot say records no log to be seen
    }
    // A log the control no longer records is measured to its end and let go
    // of at once, path or not: the rollover's auto-delete may delete it next,
    // and a file still open would keep its space.
    if (!tail_.path().empty() && tail_.path() != file) {
        if (tail_.readNew([this](const std::uint8_t* bytes, std::size_t count) { feedLevel(bytes, count); }, true) > 0)
            audioSinceRefresh_ = true;
        tail_.close();
    }
    if (pathUnderWay(recorder_.state())) {
        if (!measureLevel || deferred_ < kMostDeferred) {
            deferred_ += measureLevel ? 1 : 0;
            return;
        }
    }
    deferred_ = 0;

    const bool recording = !file.empty();
    const std::uint32_t now = ctx_.clock.milliseconds();
    if (recording && !status_.recording) {
        // A recording begins: its first seconds count as received.
        lastAudioMs_ = now;
        refreshesWithoutAudio_ = 0;
        audioSinceRefresh_ = false;
    }
    core::LoggerStatus next = status_;
    next.recording = recording;
    next.currentLog = file;
    next.recordingDrive = recording ? ctx_.state.recordingDrive : std::string();
    next.logStarted = recording ? ctx_.state.logStartTime : 0;
    next.secondsAvailable = secondsAvailable(recording);
    next.framesLost = wavein::framesLostSinceStart();
    const std::size_t logs = ctx_.playback ? ctx_.playback->logCount() : 0;
    next.logCount = static_cast<std::uint32_t>(std::min<std::size_t>(logs, std::numeric_limits<std::uint32_t>::max()));
    if (!recording) {
        level_.reset();
        next.peak = InputLevel::kSilenceDbfs;
        next.silentSeconds = 0;
        next.inputOk = true;
    } else if (measureLevel) {
        // The next log of a rollover goes on with the level of the one before.
        if (tail_.path() != file)
            tail_.follow(file);
        if (tail_.readNew([this](const std::uint8_t* bytes, std::size_t count) { feedLevel(bytes, count); }) > 0)
            audioSinceRefresh_ = true;
        next.inputOk = inputReachesLog(now);
        // In hundredths of a dB: finer steps say nothing and would only make
        // changes to announce.
        next.peak = std::round(level_.peakDbfs() * 100.0) / 100.0;
        next.silentSeconds = level_.silentSeconds();
    }
    if (next != status_) {
        status_ = std::move(next);
        emit changed(status_);
    }
    emit updated(measureLevel);
}

bool StatusWatch::inputReachesLog(std::uint32_t now)
{
    if (audioSinceRefresh_) {
        lastAudioMs_ = now;
        refreshesWithoutAudio_ = 0;
    } else {
        ++refreshesWithoutAudio_;
    }
    audioSinceRefresh_ = false;
    // Audio reaches the file a second at a time, so one refresh in a row may
    // find none while the input flows; two cannot. The time since keeps a
    // refresh timer that fires early from making that two seconds less.
    return refreshesWithoutAudio_ < kRefreshesWithoutAudio || now - lastAudioMs_ < kMostMsWithoutAudio;
}

void StatusWatch::feedLevel(const std::uint8_t* bytes, std::size_t count)
{
    const WaveLayout& layout = *tail_.layout();
    // A log of another format than the one before starts the measure afresh.
    if (layout.samplesPerSec != levelRate_ || layout.bitsPerSample != levelBits_ || layout.channels != levelChannels_) {
        levelRate_ = layout.samplesPerSec;
        levelBits_ = layout.bitsPerSample;
        levelChannels_ = layout.channels;
        level_.setFormat(levelRate_, levelBits_, levelChannels_);
    }
    level_.feed(bytes, count);
}

std::int64_t StatusWatch::secondsAvailable(bool recording) const
{
    // As the record panel shows it: while a log runs, at the format it is
    // recorded in and less what it has used so far; otherwise at the control's
    // format, no log counted.
    double seconds = 0;
    if (recording) {
        const TickMeasure tick = measureTick(ctx_.state, ctx_.clock.milliseconds());
        seconds = SecondsAvailableAt(ctx_.state, ctx_.state.currentBytesPerSecond, tick.bytesUsed);
    } else {
        seconds = SecondsAvailableAt(ctx_.state, BytesPerSecond(ctx_.control), 0);
    }
    if (!(seconds > 0))
        return 0;
    return static_cast<std::int64_t>(std::min(std::floor(seconds), 9.0e18));
}

} // namespace logger
