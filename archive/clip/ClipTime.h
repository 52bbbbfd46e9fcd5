#pragma once
// The times a clip is asked for, as an operator types them:
//   2027-01-01 14:28        2027-01-01T14:28:05.250      14:28 (today)
//   yesterday 14:28         2027-01-01 14:28+01:00 (an offset from UTC)
// and a length after the start: +7m, +90s, +1h30m, +2.5s, +00:07:00.
// Local time by the time zone's rules (TZ), unless `utc` or an offset says
// otherwise. A local time that the clock shows twice (the repeated hour at the
// end of summer time) is refused as ambiguous, naming both meanings and asking
// for --utc or an offset; one it never shows (the hour skipped) is refused too.

#include <cstdint>
#include <string>
#include <string_view>

namespace clip {

struct TimeReading {
    bool ok = false;
    std::int64_t us = 0;  // microseconds since 1970-01-01 00:00 UTC
    std::string error;    // why not ok, naming the text
};

// `nowUs` gives "today" and "yesterday".
TimeReading readClipTime(std::string_view text, std::int64_t nowUs, bool utc);
// A length: "+7m" and the others above; ok with us > 0 only.
TimeReading readClipLength(std::string_view text);
// A time as the clip's messages show it: "2027-01-02 14:30:02.113", local or UTC.
std::string clipTimeText(std::int64_t us, bool utc);

} // namespace clip
