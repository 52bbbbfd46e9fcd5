#include "web/LocalDays.h"

#include "archive/clip/CivilTime.h"

#include <cstdio>
#include <ctime>

namespace web {

namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;

std::tm localTm(std::int64_t seconds)
{
    const std::time_t t = std::time_t(seconds);
    std::tm tm {};
    ::localtime_r(&t, &tm);
    return tm;
}

// Dates as one number that orders them.
int dateKey(const LocalDate& date) { return (date.year * 13 + date.month) * 32 + date.day; }

LocalDate dateOfSeconds(std::int64_t seconds)
{
    const std::tm tm = localTm(seconds);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

} // namespace

std::optional<LocalDate> readDate(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    const auto number = [&](std::size_t from, std::size_t count, int& value) {
        value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            value = value * 10 + (text[i] - '0');
        }
        return true;
    };
    LocalDate date;
    if (!number(0, 4, date.year) || !number(5, 2, date.month) || !number(8, 2, date.day))
        return std::nullopt;
    if (date.year < 1970 || date.month < 1 || date.month > 12 || date.day < 1
        || date.day > clip::daysInMonth(date.year, date.month))
        return std::nullopt;
    return date;
}

std::string dateText(const LocalDate& date)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

LocalDate localDateOf(std::int64_t us)
{
    return dateOfSeconds(clip::floorDiv(us, kMicrosPerSecond));
}

std::int64_t dayStartUs(const LocalDate& date)
{
    std::tm tm {};
    tm.tm_year = date.year - 1900;
    tm.tm_mon = date.month - 1;
    tm.tm_mday = date.day;
    tm.tm_isdst = -1;
    const std::int64_t guess = std::int64_t(::mktime(&tm));
    // mktime's answer for a midnight that is skipped or shown twice depends on
    // its guess of summer time; the first second of the date is found by
    // halving instead, as a local date never goes back while time goes on.
    std::int64_t before = guess - 2 * 86400; // of an earlier date
    std::int64_t at = guess + 2 * 86400;     // of a later date, or the date
    const int key = dateKey(date);
    while (at - before > 1) {
        const std::int64_t middle = before + (at - before) / 2;
        if (dateKey(dateOfSeconds(middle)) < key)
            before = middle;
        else
            at = middle;
    }
    return at * kMicrosPerSecond;
}

LocalDate nextDate(const LocalDate& date)
{
    LocalDate next = date;
    if (++next.day > clip::daysInMonth(next.year, next.month)) {
        next.day = 1;
        if (++next.month > 12) {
            next.month = 1;
            ++next.year;
        }
    }
    return next;
}

LocalDate previousDate(const LocalDate& date)
{
    LocalDate previous = date;
    if (--previous.day < 1) {
        if (--previous.month < 1) {
            previous.month = 12;
            --previous.year;
        }
        previous.day = clip::daysInMonth(previous.year, previous.month);
    }
    return previous;
}

long utcOffsetAt(std::int64_t us)
{
    return clip::localOffsetAt(clip::floorDiv(us, kMicrosPerSecond)).seconds;
}

} // namespace web
