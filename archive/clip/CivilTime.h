#pragma once
// The calendar and the local clock as every reader of times in this tree
// takes them: the clip engine's times (ClipTime.h) and veldoran-web's local
// days, so that a day, a leap year and an offset from UTC are one thing.

#include <cstdint>
#include <ctime>
#include <string>

namespace clip {

constexpr bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` 1 to 12 of the proleptic Gregorian calendar.
constexpr int daysInMonth(int year, int month)
{
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// a / b rounded down (towards minus infinity), as the seconds of an instant
// before 1970 are.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// The zone's (TZ's) offset from UTC at an instant (seconds since 1970 UTC),
// in seconds east, and the zone's short name there.
struct LocalOffset {
    long seconds = 0;
    std::string zone;
};

inline LocalOffset localOffsetAt(std::int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!::localtime_r(&t, &tm))
        return {};
    return {tm.tm_gmtoff, tm.tm_zone ? tm.tm_zone : ""};
}

} // namespace clip
