#include "alarms/AlarmRules.h"

#include "alarms/AlarmText.h"

#include <algorithm>
#include <cmath>

namespace alarms {
namespace {

// Full scale as a peak meter shows it: a sample this loud has clipped, or
// will once it is converted again.
constexpr double kClippingDbfs = -0.1;
// How long the peak must stay at full scale, in audio, before clipping is raised.
constexpr std::uint64_t kClippingMs = 5000;
// A reading's peak is that of the last second of audio before it, so a run
// of clipping readings spans audio from a second before its first one.
constexpr std::uint64_t kPeakSpanMs = 1000;
// audio-lost and clipping are cleared after this long without.
constexpr std::uint64_t kAllClearMs = 60000;

// A log that gets no audio (InputOk false: two seconds without) counts as
// stopped only once that has lasted this much longer: a sound server's idle
// source may begin to deliver a few seconds after a capture opens it, and a
// start must not raise and clear `stopped` (and mail someone) for that.
constexpr std::uint64_t kNoInputHoldMs = 3000;
const char* const kNoInput = "no audio reaches the log: the sound input has delivered nothing for 5 s or more";

// Whole seconds, rounded down, so a text never claims a second that has not
// passed: 30.9 s of silence is "30 s".
std::string wholeSeconds(double seconds)
{
    return std::to_string(static_cast<long long>(std::floor(std::max(seconds, 0.0)))) + " s";
}

std::string dbfs(double level)
{
    return fixedText(level, 1) + " dBFS";
}

// Hours to a tenth, rounded down: a drive that holds 23.96 hours holds less
// than 24, and says "23.9", not "24.0".
std::string hours(std::int64_t seconds)
{
    return fixedText(std::floor(static_cast<double>(seconds) / 360.0) / 10.0, 1);
}

std::uint64_t msSince(std::uint64_t then, std::uint64_t now)
{
    return now > then ? now - then : 0;
}

} // namespace

AlarmRules::AlarmRules(AlarmSettings settings) : settings_(std::move(settings)) {}

void AlarmRules::setSettings(const AlarmSettings& settings)
{
    settings_ = settings;
}

bool AlarmRules::isRaised(AlarmKind kind) const
{
    return std::find(raised_.begin(), raised_.end(), kind) != raised_.end();
}

std::vector<std::string> AlarmRules::raisedNames() const
{
    std::vector<std::string> names;
    for (const AlarmKind kind : raised_)
        names.emplace_back(alarmName(kind));
    return names;
}

AlarmChange AlarmRules::change(AlarmKind kind, bool raised, std::string text, const Reading& reading)
{
    if (raised)
        raised_.push_back(kind);
    else
        raised_.erase(std::find(raised_.begin(), raised_.end(), kind));
    AlarmChange made;
    made.kind = kind;
    made.raised = raised;
    made.text = std::move(text);
    made.log = reading.log;
    made.drive = reading.drive;
    made.figures = {{"peak_dbfs", reading.peakDbfs},
                    // To a hundredth: finer says nothing of a silence.
                    {"silent_seconds", std::round(reading.quietSeconds * 100.0) / 100.0},
                    {"frames_lost", static_cast<double>(reading.framesLost)},
                    {"seconds_available", static_cast<double>(reading.secondsAvailable)}};
    made.unixMs = reading.unixMs;
    made.sequence = ++sequence_;
    return made;
}

// A change's text is one line: the reasons and paths it quotes come from
// outside (an errno text, a folder's name) and show a control character as '?'.
std::vector<AlarmChange> AlarmRules::observe(const Reading& reading)
{
    std::vector<AlarmChange> changes;
    const std::uint64_t now = reading.monotonicMs;

    // silence: a reading without level figures says nothing of the input.
    const std::string level = dbfs(settings_.silenceLevelDbfs);
    if (isRaised(AlarmKind::Silence)) {
        if (!reading.recording) {
            changes.push_back(change(AlarmKind::Silence, false,
                                     "no log is recorded any more, after " + wholeSeconds(lastQuietSeconds_) +
                                         " at or below " + level,
                                     reading));
        } else if (reading.levelMeasured && reading.quietSeconds < lastQuietSeconds_) {
            // The silence ran from the last loud sample before the measurement
            // that began it to the one this measurement found.
            const double silentFor =
                std::max(lastQuietSeconds_, lastQuietSeconds_ + static_cast<double>(msSince(lastMeasuredMs_, now)) /
                                                                   1000.0 - reading.quietSeconds);
            changes.push_back(change(AlarmKind::Silence, false,
                                     "the input rose above " + level + " after " + wholeSeconds(silentFor), reading));
        }
    } else if (reading.recording && reading.levelMeasured && reading.quietSeconds >= settings_.silenceSeconds) {
        changes.push_back(change(AlarmKind::Silence, true,
                                 "the input has stayed at or below " + level + " for " +
                                     wholeSeconds(reading.quietSeconds),
                                 reading));
    }
    if (!reading.recording) {
        lastQuietSeconds_ = 0;
    } else if (reading.levelMeasured) {
        lastQuietSeconds_ = reading.quietSeconds;
        lastMeasuredMs_ = now;
    }

    // stopped: an outage names itself; a log whose audio stopped arriving is
    // stopped as well, though the recorder still runs.
    if (reading.recording && !reading.inputOk) {
        if (!noInputSinceMs_)
            noInputSinceMs_ = now;
    } else {
        noInputSinceMs_.reset();
    }
    const bool noInput = noInputSinceMs_ && msSince(*noInputSinceMs_, now) >= kNoInputHoldMs;
    if (!isRaised(AlarmKind::Stopped)) {
        if (!reading.outage.empty())
            changes.push_back(change(AlarmKind::Stopped, true, "recording stopped: " + printableText(reading.outage), reading));
        else if (noInput)
            changes.push_back(change(AlarmKind::Stopped, true, kNoInput, reading));
    } else if (reading.outage.empty()) {
        // A reading made before an interruption was told still names the
        // interrupted log: that log is not recording again.
        const bool newLog = interruptedLog_.empty() || reading.log != interruptedLog_;
        if (reading.recording && reading.inputOk && newLog) {
            changes.push_back(change(AlarmKind::Stopped, false, "recording again into " + printableText(reading.log), reading));
            interruptedLog_.clear();
        } else if (!reading.recording) {
            changes.push_back(
                change(AlarmKind::Stopped, false, "recording is no longer wanted (stopped on request)", reading));
            interruptedLog_.clear();
        }
    }

    // audio-lost: any growth of the count since the reading before, the
    // first reading's counted from none.
    if (reading.framesLost > last_.framesLost) {
        lastLossMs_ = now;
        if (!isRaised(AlarmKind::AudioLost)) {
            const std::uint64_t lost = reading.framesLost - last_.framesLost;
            changes.push_back(change(AlarmKind::AudioLost, true,
                                     std::to_string(lost) + (lost == 1 ? " audio frame was lost" : " audio frames were lost"),
                                     reading));
        }
    } else if (isRaised(AlarmKind::AudioLost) && lastLossMs_ && msSince(*lastLossMs_, now) >= kAllClearMs) {
        changes.push_back(change(AlarmKind::AudioLost, false,
                                 "no audio lost for " + wholeSeconds(kAllClearMs / 1000.0) + " (" +
                                     std::to_string(reading.framesLost) +
                                     " frames in all since the program started)",
                                 reading));
    }

    // space: minHours 0 is off, and clears a space alarm raised before.
    const double required = settings_.minHours * 3600.0;
    const bool tooLittle = settings_.minHours > 0 && static_cast<double>(reading.secondsAvailable) < required;
    if (tooLittle && !isRaised(AlarmKind::Space)) {
        changes.push_back(change(AlarmKind::Space, true,
                                 "the selected drives hold " + hours(reading.secondsAvailable) +
                                     " hours of recording, less than the " + numberText(settings_.minHours) +
                                     " required",
                                 reading));
    } else if (!tooLittle && isRaised(AlarmKind::Space)) {
        changes.push_back(change(AlarmKind::Space, false,
                                 settings_.minHours > 0
                                     ? "the selected drives hold " + hours(reading.secondsAvailable) + " hours again"
                                     : std::string("the space alarm is switched off (MinHours=0)"),
                                 reading));
    }

    // clipping: a run of measured readings at full scale; a reading without
    // level figures neither lengthens nor breaks it, the end of recording does.
    if (!reading.recording) {
        clipSinceMs_.reset();
    } else if (reading.levelMeasured) {
        if (reading.peakDbfs >= kClippingDbfs) {
            if (!clipSinceMs_)
                clipSinceMs_ = now;
            lastClipMs_ = now;
        } else {
            clipSinceMs_.reset();
        }
    }
    if (!isRaised(AlarmKind::Clipping)) {
        const std::uint64_t spanMs = clipSinceMs_ ? msSince(*clipSinceMs_, now) + kPeakSpanMs : 0;
        if (clipSinceMs_ && lastClipMs_ == now && spanMs >= kClippingMs)
            changes.push_back(change(AlarmKind::Clipping, true,
                                     "the input has peaked at or above " + dbfs(kClippingDbfs) + " for " +
                                         wholeSeconds(static_cast<double>(spanMs) / 1000.0),
                                     reading));
    } else if (lastClipMs_ && msSince(*lastClipMs_, now) >= kAllClearMs) {
        changes.push_back(
            change(AlarmKind::Clipping, false, "no clipping for " + wholeSeconds(kAllClearMs / 1000.0), reading));
    }

    last_ = reading;
    return changes;
}

std::vector<AlarmChange> AlarmRules::interrupted(const std::string& why, const std::string& log,
                                                 const std::string& drive, std::int64_t unixMs)
{
    // Kept even when `stopped` is raised already: a stale reading of this log
    // must not clear it.
    interruptedLog_ = log;
    if (isRaised(AlarmKind::Stopped))
        return {};
    Reading at = last_;
    at.log = log;
    at.drive = drive;
    at.unixMs = unixMs;
    return {change(AlarmKind::Stopped, true, "recording stopped: " + printableText(why), at)};
}

} // namespace alarms
