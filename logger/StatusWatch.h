#pragma once
// The logger's status for monitoring (core::LoggerStatus), kept fresh on the
// user-interface thread: once a second, and right after the recorder has gone
// into another state. `changed` is emitted with the new status whenever a
// value differs; the level of the input (Peak, SilentSeconds) is measured
// only in the once-a-second refresh, so it changes at most once a second.
//
// The level comes from the audio the running log received since the last
// refresh, read back from its file (LogTail) and measured by InputLevel. Once
// the control has stopped a log (at the first yield of a stop or rollover,
// before any auto-delete), the rest of it is measured and the file let go of;
// the next log of a rollover goes on from there, so the level goes on across
// the two.
//
// While a log path is under way (a start, a stop, a rollover, which stop one
// log and start the next with yields between them), the refresh waits for it
// to end, for up to two refreshes (two to three seconds): a rollover then
// never shows as a stop and a start, while a path held up longer (a "NO MORE
// SPACE" box waiting for the operator after a rollover found no room) shows
// what is true meanwhile.
//
// InputOk follows the same bytes: a measured refresh that finds the running
// log grown (or the log a rollover or stop left grown at its end) counts as
// audio received; two refreshes in a row and two seconds without any make it
// false, the next that finds some true again. Refreshes left out while a path
// is under way count neither way.
//
// For the alarms, the input is also measured against a level that can be set
// (setQuietLevel, the silence alarm's): quietSeconds(), brought up to date by
// the measured refreshes as Peak and SilentSeconds are, 0 when no log is
// recorded. `updated` follows every update that runs (changed or not, the
// once-a-second ones and those after a state change), so a monitor is fed
// once a second; updates left out while a path is under way emit nothing.
//
// Nothing here waits: each refresh reads the control's few properties, the
// shared state and the new bytes of one file, which are in the page cache.

#include "core/LoggerStatus.h"
#include "logger/InputLevel.h"
#include "logger/LogTail.h"

#include <QObject>

class QTimer;

namespace logger {

struct LoggerContext;
class LogRecorder;

class StatusWatch : public QObject {
    Q_OBJECT
public:
    StatusWatch(LoggerContext& ctx, LogRecorder& recorder, QObject* parent = nullptr);

    const core::LoggerStatus& status() const { return status_; }

    // The once-a-second refresh, the level included (for tests as well).
    void refresh();

    // The refresh's timer (1 s), running from the construction on.
    QTimer* timer() const { return timer_; }

    // The level quietSeconds() measures against, in dBFS (-60 until set).
    void setQuietLevel(double dbfs) { level_.setQuietLevel(dbfs); }
    // Seconds of recorded audio since the input last rose above that level,
    // in the audio measured so far; 0 when no log is recorded.
    double quietSeconds() const { return level_.quietSeconds(); }

signals:
    void changed(const core::LoggerStatus& status);
    // After every update that ran, after `changed` when there was one;
    // `levelMeasured`: the level figures were brought up to date by it.
    void updated(bool levelMeasured);

private:
    // `measureLevel`: the input's level is brought up to date as well.
    void update(bool measureLevel);
    void feedLevel(const std::uint8_t* bytes, std::size_t count);
    // InputOk at a measured refresh at `now` (the clock's milliseconds).
    bool inputReachesLog(std::uint32_t now);
    std::int64_t secondsAvailable(bool recording) const;

    LoggerContext& ctx_;
    LogRecorder& recorder_;
    QTimer* timer_;
    core::LoggerStatus status_;
    LogTail tail_;
    InputLevel level_;
    // The format the level is measured in (the followed log's).
    std::uint32_t levelRate_ = 0;
    std::uint16_t levelBits_ = 0;
    std::uint16_t levelChannels_ = 0;
    // Refreshes left out in a row because a path was under way.
    int deferred_ = 0;
    // Audio read from a log since the last measured refresh; when audio (or
    // the recording's start) was last seen; measured refreshes since then.
    bool audioSinceRefresh_ = false;
    std::uint32_t lastAudioMs_ = 0;
    int refreshesWithoutAudio_ = 0;
};

} // namespace logger
