#pragma once
// The one way the alarms write numbers and outside text into their lines,
// journal fields and settings warnings: the same bytes in every locale (a
// decimal point, never a comma; no grouping), and one line whatever a value
// holds.

#include <cstdint>
#include <string>
#include <string_view>

namespace alarms {

// The shortest text in fixed notation that reads back as `value`: -72.1,
// 31, 98765, 0.5, 100000 (never "1e+05");
// "inf", "-inf" and "nan" for what is no number.
std::string numberText(double value);

// `value` with `decimals` places after the point: fixedText(-60, 1) is "-60.0".
std::string fixedText(double value, int decimals);

// The moment `unixMs` (milliseconds since the epoch) in UTC, as the webhook's
// body and the command's VELDORAN_TIME give it: "2027-01-02T14:30:05.123Z".
std::string utcTimeText(std::int64_t unixMs);

// Whether `text` holds a control character (below a blank, or DEL): a line
// break, a NUL, an escape.
bool holdsControlCharacter(std::string_view text);

// `text` with each control character shown as '?', so that it stays one line
// and sends nothing to a terminal.
std::string printableText(std::string_view text);

} // namespace alarms
