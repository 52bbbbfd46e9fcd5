#pragma once
// The local days of the archive: the logs are named in the server's local
// time (TZ), so a day is from one local midnight to the next, 23, 24 or 25
// hours on a change of summer time.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace web {

struct LocalDate {
    int year = 1970;
    int month = 1;
    int day = 1;
    friend auto operator<=>(const LocalDate&, const LocalDate&) = default;
};

// "2027-01-02" exactly (a real date); nullopt for anything else.
std::optional<LocalDate> readDate(std::string_view text);
std::string dateText(const LocalDate& date);

// The local date of an instant (µs since 1970 UTC).
LocalDate localDateOf(std::int64_t us);
// The first microsecond of the date in local time: its midnight, or the
// first instant the clock shows of it when midnight is skipped.
std::int64_t dayStartUs(const LocalDate& date);
LocalDate nextDate(const LocalDate& date);
LocalDate previousDate(const LocalDate& date);
// The zone's offset from UTC at an instant, in seconds east.
long utcOffsetAt(std::int64_t us);

} // namespace web
