#pragma once
// The small number and time formats of the panels, locale-aware like the
// system's own formatting: thousands and decimal separators and the long time
// format come from the default locale (QLocale(), the system's unless the
// program sets another).
//
// The number formats round the decimal value as written, not the binary one:
// the value is taken to 15 significant digits and rounded half away from zero
// at the last place shown (12.345 -> "12.35", 2.5 -> "3"). A value that is not
// a finite number formats as 0.

#include <QString>
#include <QTime>

#include <cstdint>
#include <optional>
#include <string>

namespace core {

// Rounds half to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2). NaN
// gives 0, an infinity stays as it is.
double roundHalfEven(double value);
// roundHalfEven as a 64-bit integer, saturating at its limits (NaN gives 0):
// the safe way from a double of unknown size to an integer.
std::int64_t roundToInt64(double value);

// The leading decimal number of a text: blanks are ignored, reading stops at the
// first character that cannot continue the number, a text without digits gives
// 0 ("  25 " -> 25, "12abc" -> 12, "-1" -> -1, "1.5" -> 1.5, "x" -> 0).
// Leading blanks (spaces, tabs, line feeds), a sign, digits with an optional
// fraction and an optional exponent ("1e3"); '.' whatever the locale. A number
// too large for a double gives an infinity: convert with roundToInt64.
double leadingNumber(const std::string& text);

// leadingNumber rounded half to even, when that fits a 16-bit whole number;
// nullopt otherwise (an infinity or NaN included). A text without digits is 0.
std::optional<std::int16_t> leadingInt16(const std::string& text);

// The display option a stored [Display] Option text stands for, as the window
// arranges its panels by it: 2 (both) for an empty text or one that sorts
// before a blank (a control character first), else its leading number rounded
// half to even (a text without digits is 0); nullopt when that does not fit a
// 16-bit whole number, and the option in force is then kept.
std::optional<std::int16_t> displayOptionOf(const std::string& text);

// "ttttt": the long time format of the locale, without any time zone
// ("2:30:05 PM" or "14:30:05").
QString formatLongTime(const QTime& time);
// "hh:nn:ss" of a count of seconds (rounded half to even) as a time of day:
// 61.4 -> "00:01:01"; a day wraps to 00:00:00; a negative count shows its size.
QString formatElapsed(double seconds);
// "#,###": grouped, no decimals, rounded; 0 gives the empty text (8000 -> "8,000").
QString formatGrouped(double value);
// "#,##0.00": grouped, two decimals (1234.5 -> "1,234.50", 0 -> "0.00").
QString formatGroupedTwoDecimals(double value);
// "##0.00": two decimals, not grouped (12.345 -> "12.35").
QString formatTwoDecimals(double value);
// "00": at least two digits (5 -> "05").
QString formatTwoDigits(std::int64_t value);

} // namespace core
