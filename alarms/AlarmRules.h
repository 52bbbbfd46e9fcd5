#pragma once
// When each alarm is raised and cleared: pure, fed with the logger's readings
// in the order they are made and with the interruptions of a log, it gives the
// changes those make. No clock, no I/O: every time is the reading's own.
//
//   silence    raised when the recorded input has stayed at or below the
//              silence level for the silence seconds (quietSeconds); cleared
//              when it rises above it (quietSeconds falls back), or when no
//              log is recorded any more.
//   stopped    raised when recording is wanted and none runs (`outage` says
//              why: a start that failed, no room, a rollover whose next log
//              did not start), when a log is recorded but no audio reaches it
//              (the sound input lost: inputOk false in the readings of 3 s,
//              since a source may begin to deliver a few seconds after it is
//              opened), or at once by interrupted() (the log's
//              file gone while it was recorded); cleared when a log records
//              again with its audio arriving, a log other than the interrupted
//              one, or when recording is no longer wanted (a stop on request).
//   audio-lost raised when framesLost has grown since the reading before;
//              cleared 60 s after the last reading that found it grown.
//   space      raised when secondsAvailable is below minHours; cleared when
//              it is at or above it again. minHours 0 never raises it.
//   clipping   raised when the peak has been at or above -0.1 dBFS in every
//              measured reading for 5 s of audio; cleared 60 s after the last
//              reading that found it there.
//
// An alarm raised is cleared once, and raised again only after that. New
// settings apply from the next reading on; an alarm switched off by them
// (minHours 0) is cleared by that reading.

#include "alarms/Alarm.h"
#include "alarms/AlarmSettings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace alarms {

// What the logger makes of its state, once a second and after each change of
// the recorder's state.
struct Reading {
    // The steady clock's milliseconds, and the wall clock's since the epoch.
    std::uint64_t monotonicMs = 0;
    std::int64_t unixMs = 0;
    bool recording = false;
    std::string log;   // native path of the log being recorded; "" when none
    std::string drive; // its drive ("C:"); "" when none
    // The level figures below were brought up to date by this reading (the
    // logger measures them once a second, not at every reading).
    bool levelMeasured = false;
    // dBFS of the loudest sample of the last second of recorded audio.
    double peakDbfs = -144.0;
    // Seconds of recorded audio since the last sample above the silence
    // level (the level of the settings, as the logger was told it).
    double quietSeconds = 0;
    // Audio frames lost since the program started.
    std::uint64_t framesLost = 0;
    // The recording time the selected drives still hold.
    std::int64_t secondsAvailable = 0;
    // Audio reaches the log being recorded (true when none is).
    bool inputOk = true;
    // Recording is wanted and none runs: why; "" otherwise.
    std::string outage;
};

class AlarmRules {
public:
    explicit AlarmRules(AlarmSettings settings = {});

    void setSettings(const AlarmSettings& settings);
    const AlarmSettings& settings() const { return settings_; }

    // The changes `reading` makes, in the order of kAllAlarms.
    std::vector<AlarmChange> observe(const Reading& reading);
    // The log `log` ended without a request (its file gone while it was
    // recorded): `stopped` is raised now, unless it is raised already.
    std::vector<AlarmChange> interrupted(const std::string& why, const std::string& log,
                                         const std::string& drive, std::int64_t unixMs);

    bool isRaised(AlarmKind kind) const;
    // The names of the alarms raised now, in the order they were raised.
    std::vector<std::string> raisedNames() const;

private:
    AlarmChange change(AlarmKind kind, bool raised, std::string text, const Reading& reading);

    AlarmSettings settings_;
    std::uint64_t sequence_ = 0;
    std::vector<AlarmKind> raised_; // in the order they were raised
    Reading last_;
    // The silence count of the last measured reading, and when it was made.
    double lastQuietSeconds_ = 0;
    std::uint64_t lastMeasuredMs_ = 0;
    // The interrupted log: `stopped` stays until another one records.
    std::string interruptedLog_;
    // Since when the log being recorded has had no audio (InputOk false).
    std::optional<std::uint64_t> noInputSinceMs_;
    std::optional<std::uint64_t> lastLossMs_;
    // The first reading of the clipping run now going, and the last reading
    // that found the peak at full scale.
    std::optional<std::uint64_t> clipSinceMs_;
    std::optional<std::uint64_t> lastClipMs_;
};

} // namespace alarms
