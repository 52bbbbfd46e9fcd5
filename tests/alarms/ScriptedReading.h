#pragma once
// The readings of the alarm tests' scripts: a log that records, its audio
// arriving, loud, nothing lost, plenty of room, each call changing one thing
// ("At(30).quiet(30)": 30 s in, the input silent for 30 s).

#include "alarms/AlarmRules.h"

#include <cstdint>
#include <string>

namespace alarmtests {

inline constexpr std::int64_t kEpochMs = 1798900205123; // 2027-01-02T14:30:05.123Z
inline const std::string kLogA = "/srv/logs/Veldoran Log Data/270102143000 .wav";
inline const std::string kLogB = "/srv/logs/Veldoran Log Data/270102150000 .wav";
inline constexpr std::int64_t kHour = 3600;

struct At {
    alarms::Reading reading;

    explicit At(double seconds)
    {
        reading.monotonicMs = static_cast<std::uint64_t>(seconds * 1000);
        reading.unixMs = kEpochMs + static_cast<std::int64_t>(seconds * 1000);
        reading.recording = true;
        reading.log = kLogA;
        reading.drive = "D:";
        reading.levelMeasured = true;
        reading.peakDbfs = -20;
        reading.secondsAvailable = 200 * kHour;
    }
    At& quiet(double seconds)
    {
        reading.quietSeconds = seconds;
        reading.peakDbfs = -72.1;
        return *this;
    }
    At& peak(double dbfs)
    {
        reading.peakDbfs = dbfs;
        return *this;
    }
    At& unmeasured()
    {
        reading.levelMeasured = false;
        return *this;
    }
    At& lost(std::uint64_t frames)
    {
        reading.framesLost = frames;
        return *this;
    }
    At& available(std::int64_t seconds)
    {
        reading.secondsAvailable = seconds;
        return *this;
    }
    At& log(const std::string& path)
    {
        reading.log = path;
        return *this;
    }
    At& noInput()
    {
        reading.inputOk = false;
        return *this;
    }
    At& outage(const std::string& why)
    {
        reading.recording = false;
        reading.log.clear();
        reading.drive.clear();
        reading.levelMeasured = false;
        reading.outage = why;
        return *this;
    }
    // Not recording, and not wanted: stopped on request.
    At& idle()
    {
        return outage("");
    }
};

} // namespace alarmtests
