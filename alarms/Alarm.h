#pragma once
// The alarms a running logger raises by itself, and what one change of an
// alarm carries to the places that are told of it (the system log, a command,
// a webhook, the status on the bus).
//
// Each alarm is raised once when its condition begins and cleared once when it
// ends; nothing repeats in between. A change names the alarm, says in one line
// of text what happened, names the log being recorded then and its drive, and
// carries the logger's figures at that moment. Changes are numbered in the
// order they happen, from 1 for each run of the program, so a receiver can
// put them in order and drop one it was given twice.

#include <cstdint>
#include <string>
#include <vector>

namespace alarms {

enum class AlarmKind {
    Silence,   // the recorded input stays at or below the silence level
    Stopped,   // recording ended, or its audio stopped, without anybody asking
    AudioLost, // audio frames were lost (an overrun, a failed write)
    Space,     // the selected drives hold less recording time than the minimum
    Clipping,  // the input's peak stays at full scale
};

inline constexpr AlarmKind kAllAlarms[] = {AlarmKind::Silence, AlarmKind::Stopped, AlarmKind::AudioLost,
                                           AlarmKind::Space, AlarmKind::Clipping};

// "silence", "stopped", "audio-lost", "space", "clipping": the alarm's name
// everywhere it goes.
const char* alarmName(AlarmKind kind);

// One of the logger's figures at a change, by a lower-case name with
// underscores ("peak_dbfs"); a command sees it as VELDORAN_PEAK_DBFS, the
// journal as the field of that name, a webhook as a JSON number.
struct Figure {
    std::string name;
    double value = 0;

    bool operator==(const Figure&) const = default;
};

struct AlarmChange {
    AlarmKind kind = AlarmKind::Silence;
    bool raised = true; // false: cleared
    // One line, no line break: "the input has stayed at or below -60.0 dBFS for 30 s".
    std::string text;
    // The native path of the log being recorded, and its drive ("C:"); both
    // "" when none is.
    std::string log;
    std::string drive;
    // peak_dbfs, silent_seconds, frames_lost, seconds_available, in this order.
    std::vector<Figure> figures;
    // When it happened, in milliseconds since the epoch.
    std::int64_t unixMs = 0;
    // 1 for the first change of this run of the program, then one more each.
    std::uint64_t sequence = 0;

    bool operator==(const AlarmChange&) const = default;
};

// "raised" or "cleared".
const char* stateName(const AlarmChange& change);

// A place an alarm's changes go. deliver() is called on the user-interface
// thread, in the order of the changes, and must return at once: a channel that
// has to wait for anything (a program, a network) does it elsewhere and never
// holds the caller up.
class AlarmChannel {
public:
    virtual ~AlarmChannel() = default;
    virtual void deliver(const AlarmChange& change) = 0;
};

} // namespace alarms
