/*
 * Maps an alarm's kind and state to the string literals that log lines, journal fields and command
 * arguments share.
 */
#include "alarms/Alarm.h"

namespace alarms {

const char* alarmName(AlarmKind kind)
{
    switch (kind) {
    case AlarmKind::Silence:
        return "silence";
    case AlarmKind::Stopped:
        return "stopped";
    case AlarmKind::AudioLost:
        return "audio-lost";
    case AlarmKind::Space:
        return "space";
    case AlarmKind::Clipping:
        return "clipping";
    }
    // Reached only by a value outside the enumerators, so callers never get null.
    return "unknown";
}

const char* stateName(const AlarmChange& change)
{
    return change.raised ? "raised" : "cleared";
}

} // namespace alarms
