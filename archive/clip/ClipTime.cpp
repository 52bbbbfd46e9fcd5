// Reading the times and lengths of a clip.
//
// A local time is turned into UTC without trusting the C library's
// tm_isdst guesses: every UTC offset the zone uses within a day and a half of
// the time is tried, and an offset counts when the zone really has it at the
// instant it gives. One instant is the answer; two are the repeated hour at
// the end of summer time (or any other turn of the clock backwards), none the
// hour skipped when it goes forward. This holds for zones whose offsets change
// for reasons other than summer time too.

#include "archive/clip/ClipTime.h"

#include "archive/clip/CivilTime.h"

#include "platform/ascii/AsciiText.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace clip {
namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kSecondsPerDay = 86'400;
// The oldest and the newest years a time may name: no log is older than the
// clock's epoch, and five digits would be a typing error.
constexpr int kFirstYear = 1970, kLastYear = 9999;
// The widest offset from UTC a zone has or had (ISO 8601 takes ±18:00).
constexpr int kMaxOffsetSeconds = 18 * 3600;
// A length beyond this is no clip's (and would overflow in microseconds).
constexpr std::int64_t kMaxLengthSeconds = 100LL * 366 * kSecondsPerDay;

const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, int m, int d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Date {
    int year = 0, month = 0, day = 0;
};

Date civilFromDays(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

// The instants (seconds since the epoch) at which the local clock shows the
// wall time `wall` (seconds since the epoch as if the zone were UTC), each
// with the zone's name there, earliest first.
std::vector<std::pair<std::int64_t, std::string>> localInstants(std::int64_t wall)
{
    std::vector<long> offsets;
    for (std::int64_t probe = wall - 36 * 3600; probe <= wall + 36 * 3600; probe += 3 * 3600) {
        const long offset = localOffsetAt(probe).seconds;
        if (std::find(offsets.begin(), offsets.end(), offset) == offsets.end())
            offsets.push_back(offset);
    }
    std::vector<std::pair<std::int64_t, std::string>> instants;
    for (const long offset : offsets) {
        const std::int64_t t = wall - offset;
        const LocalOffset there = localOffsetAt(t);
        if (there.seconds == offset)
            instants.emplace_back(t, there.zone);
    }
    std::sort(instants.begin(), instants.end());
    return instants;
}

// Microseconds as "2027-01-02 14:30:02.113" of the wall clock `offsetSeconds` east of UTC.
std::string wallText(std::int64_t us, long offsetSeconds, bool millis)
{
    const std::int64_t shifted = us + std::int64_t(offsetSeconds) * kMicrosPerSecond;
    const std::int64_t seconds = floorDiv(shifted, kMicrosPerSecond);
    const std::int64_t days = floorDiv(seconds, kSecondsPerDay);
    const std::int64_t inDay = seconds - days * kSecondsPerDay;
    const Date date = civilFromDays(days);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.year, date.month, date.day,
                  int(inDay / 3600), int(inDay / 60 % 60), int(inDay % 60));
    std::string out = text;
    if (millis) {
        std::snprintf(text, sizeof text, ".%03d", int((shifted - seconds * kMicrosPerSecond) / 1000));
        out += text;
    }
    return out;
}

std::string offsetText(long seconds)
{
    char text[32];
    const long magnitude = seconds < 0 ? -seconds : seconds;
    std::snprintf(text, sizeof text, "%c%02ld:%02ld", seconds < 0 ? '-' : '+', magnitude / 3600,
                  magnitude / 60 % 60);
    return text;
}

// A cursor over the text being read.
struct Reader {
    std::string_view rest;

    bool atEnd() const { return rest.empty(); }
    bool take(char c)
    {
        if (rest.empty() || rest.front() != c)
            return false;
        rest.remove_prefix(1);
        return true;
    }
    bool takeWord(std::string_view word)
    {
        if (rest.size() < word.size() || !ascii::equalNoCase(rest.substr(0, word.size()), word))
            return false;
        rest.remove_prefix(word.size());
        return true;
    }
    bool takeBlanks()
    {
        const std::size_t n = std::min(rest.find_first_not_of(" \t"), rest.size());
        rest.remove_prefix(n);
        return n > 0;
    }
    // Exactly `min` to `max` digits; -1 when fewer.
    std::int64_t digits(std::size_t min, std::size_t max, std::size_t* count = nullptr)
    {
        std::size_t n = 0;
        std::int64_t value = 0;
        while (n < rest.size() && n < max && rest[n] >= '0' && rest[n] <= '9')
            value = value * 10 + (rest[n++] - '0');
        if (count)
            *count = n;
        if (n < min)
            return -1;
        rest.remove_prefix(n);
        return value;
    }
    bool nextIsDigit() const { return !rest.empty() && rest.front() >= '0' && rest.front() <= '9'; }
};

TimeReading refuse(std::string_view text, const std::string& why)
{
    TimeReading reading;
    reading.error = "\"" + std::string(text) + "\": " + why;
    return reading;
}

// A fraction of a second after its point: up to six digits, as microseconds.
bool readFraction(Reader& in, std::int64_t& us)
{
    std::size_t count = 0;
    std::int64_t value = in.digits(1, 6, &count);
    if (value < 0 || in.nextIsDigit())
        return false;
    for (std::size_t i = count; i < 6; ++i)
        value *= 10;
    us = value;
    return true;
}

enum class DateKind { Given, Today, Yesterday };

} // namespace

TimeReading readClipTime(std::string_view text, std::int64_t nowUs, bool utc)
{
    const std::string_view trimmed = ascii::trim(text, " \t");
    Reader in{trimmed};
    if (in.atEnd())
        return refuse(text, "no time given");
    const std::string expected =
        "a time is \"2027-01-01 14:28\", \"2027-01-01T14:28:05.250\", \"14:28\" (today) or \"yesterday 14:28\"";

    // The date: given, a word, or today's when the text begins with the clock.
    DateKind kind = DateKind::Today;
    Date date;
    bool dateRead = true;
    if (in.takeWord("yesterday"))
        kind = DateKind::Yesterday;
    else if (in.takeWord("today"))
        kind = DateKind::Today;
    else if (in.rest.size() >= 5 && in.rest[4] == '-') {
        kind = DateKind::Given;
        date.year = int(in.digits(4, 4));
        if (date.year < 0 || !in.take('-'))
            return refuse(text, expected);
        date.month = int(in.digits(2, 2));
        if (date.month < 0 || !in.take('-'))
            return refuse(text, expected);
        date.day = int(in.digits(2, 2));
        if (date.day < 0 || in.nextIsDigit())
            return refuse(text, expected);
        if (date.year < kFirstYear || date.year > kLastYear)
            return refuse(text, "the year must be from " + std::to_string(kFirstYear) + " to "
                                    + std::to_string(kLastYear));
        if (date.month < 1 || date.month > 12)
            return refuse(text, "there is no month " + std::to_string(date.month));
        if (date.day < 1 || date.day > daysInMonth(date.year, date.month))
            return refuse(text, std::string(kMonthNames[date.month - 1]) + " " + std::to_string(date.year)
                                    + " has no day " + std::to_string(date.day));
        if (!in.take('T') && !in.take('t') && !in.takeBlanks() && !in.atEnd())
            return refuse(text, expected);
    } else
        dateRead = false;
    if (dateRead && kind != DateKind::Given && !in.takeBlanks() && !in.atEnd())
        return refuse(text, expected);
    // A day alone is its first instant.
    const bool clockFollows = !in.atEnd();

    // The clock.
    int hour = 0, minute = 0, second = 0;
    std::int64_t fractionUs = 0;
    if (clockFollows) {
        hour = int(in.digits(1, 2));
        if (hour < 0 || !in.take(':'))
            return refuse(text, expected);
        minute = int(in.digits(2, 2));
        if (minute < 0 || in.nextIsDigit())
            return refuse(text, expected);
        if (in.take(':')) {
            second = int(in.digits(2, 2));
            if (second < 0 || in.nextIsDigit())
                return refuse(text, expected);
            if (in.take('.') && !readFraction(in, fractionUs))
                return refuse(text, "a fraction of a second has 1 to 6 digits");
        }
        if (hour > 23)
            return refuse(text, "an hour is from 0 to 23 (the day's end is the next day's 00:00)");
        if (minute > 59)
            return refuse(text, "a minute is from 00 to 59");
        if (second > 59)
            return refuse(text, "a second is from 00 to 59");
    }

    // The offset from UTC, when one is given.
    bool hasOffset = false;
    long offsetSeconds = 0;
    in.takeBlanks();
    if (!in.atEnd()) {
        if (in.take('Z') || in.take('z') || in.takeWord("UTC"))
            hasOffset = true;
        else if (in.rest.front() == '+' || in.rest.front() == '-') {
            const bool west = in.rest.front() == '-';
            in.rest.remove_prefix(1);
            const std::int64_t hours = in.digits(2, 2);
            if (hours < 0)
                return refuse(text, "an offset from UTC is +HH:MM, +HHMM, +HH or Z");
            std::int64_t minutes = 0;
            const bool colon = in.take(':');
            if (colon || in.nextIsDigit()) {
                minutes = in.digits(2, 2);
                if (minutes < 0)
                    return refuse(text, "an offset from UTC is +HH:MM, +HHMM, +HH or Z");
            }
            if (minutes > 59 || hours * 3600 + minutes * 60 > kMaxOffsetSeconds)
                return refuse(text, "an offset from UTC is at most 18:00");
            offsetSeconds = long((hours * 3600 + minutes * 60) * (west ? -1 : 1));
            hasOffset = true;
        }
        if (!in.atEnd())
            return refuse(text, "\"" + std::string(in.rest) + "\" after the time is not understood; " + expected);
    }

    ::tzset();
    const bool local = !utc && !hasOffset;
    // Today and yesterday are the dates of the clock the time is read by.
    if (kind != DateKind::Given) {
        const long nowOffset = local ? localOffsetAt(floorDiv(nowUs, kMicrosPerSecond)).seconds : offsetSeconds;
        std::int64_t days =
            floorDiv(floorDiv(nowUs, kMicrosPerSecond) + nowOffset, kSecondsPerDay);
        if (kind == DateKind::Yesterday)
            --days;
        date = civilFromDays(days);
    }

    const std::int64_t wall = daysFromCivil(date.year, date.month, date.day) * kSecondsPerDay + hour * 3600
                              + minute * 60 + second;
    // An offset must not carry a time out of the years a time may name, so
    // that every time read can be shown and read again.
    const auto inYears = [&](std::int64_t us) {
        TimeReading reading;
        if (us < 0 || us >= daysFromCivil(kLastYear + 1, 1, 1) * kSecondsPerDay * kMicrosPerSecond)
            return refuse(text, "the time must lie from " + std::to_string(kFirstYear) + " to "
                                    + std::to_string(kLastYear) + " in UTC");
        reading.ok = true;
        reading.us = us;
        return reading;
    };
    if (!local)
        return inYears((wall - offsetSeconds) * kMicrosPerSecond + fractionUs);
    const auto instants = localInstants(wall);
    if (instants.empty()) {
        const LocalOffset before = localOffsetAt(wall - 12 * 3600), after = localOffsetAt(wall + 12 * 3600);
        return refuse(text, "the local clock never shows this time: it goes forward from " + before.zone + " ("
                                + offsetText(before.seconds) + ") to " + after.zone + " (" + offsetText(after.seconds)
                                + ") then; give the time with --utc or with an offset");
    }
    if (instants.size() > 1) {
        std::string meanings;
        for (const auto& [t, zone] : instants) {
            const long offset = long(wall - t);
            meanings += (meanings.empty() ? "" : " or ") + wallText(t * kMicrosPerSecond, 0, false) + " UTC ("
                        + zone + ", " + offsetText(offset) + ")";
        }
        return refuse(text, "the local clock shows this time twice, at " + meanings
                                + "; give the time with --utc or with one of these offsets");
    }
    return inYears(instants.front().first * kMicrosPerSecond + fractionUs);
}

TimeReading readClipLength(std::string_view text)
{
    const std::string expected = "a length is \"+7m\", \"+90s\", \"+1h30m\", \"+2.5s\", \"+1d\" or \"+00:07:00\"";
    Reader in{ascii::trim(text, " \t")};
    if (!in.take('+'))
        return refuse(text, expected);
    std::int64_t us = 0;
    const std::int64_t first = in.digits(1, 18);
    if (first < 0 || in.nextIsDigit())
        return refuse(text, expected);
    if (in.take(':')) {
        // H:MM:SS[.f]
        const std::int64_t minutes = in.digits(2, 2);
        if (minutes < 0 || !in.take(':'))
            return refuse(text, expected);
        const std::int64_t seconds = in.digits(2, 2);
        if (seconds < 0 || in.nextIsDigit())
            return refuse(text, expected);
        std::int64_t fraction = 0;
        if (in.take('.') && !readFraction(in, fraction))
            return refuse(text, "a fraction of a second has 1 to 6 digits");
        if (minutes > 59 || seconds > 59)
            return refuse(text, "minutes and seconds are from 00 to 59");
        if (!in.atEnd())
            return refuse(text, expected);
        if (first > kMaxLengthSeconds / 3600)
            return refuse(text, "the length is too long");
        us = ((first * 60 + minutes) * 60 + seconds) * kMicrosPerSecond + fraction;
    } else {
        // Numbers with units, each unit once, the larger first: 1d2h30m15.5s.
        static constexpr std::pair<char, std::int64_t> kUnits[] = {
            {'d', kSecondsPerDay}, {'h', 3600}, {'m', 60}, {'s', 1}};
        std::size_t nextUnit = 0;
        std::int64_t number = first;
        for (;;) {
            std::int64_t fraction = 0;
            if (in.take('.') && !readFraction(in, fraction))
                return refuse(text, "a fraction has 1 to 6 digits");
            if (in.atEnd())
                return refuse(text, "a number needs its unit (d, h, m or s); " + expected);
            const char unit = ascii::lower(in.rest.front());
            std::size_t u = nextUnit;
            while (u < std::size(kUnits) && kUnits[u].first != unit)
                ++u;
            if (u == std::size(kUnits))
                return refuse(text, expected);
            in.rest.remove_prefix(1);
            nextUnit = u + 1;
            if (number > kMaxLengthSeconds / kUnits[u].second)
                return refuse(text, "the length is too long");
            us += number * kUnits[u].second * kMicrosPerSecond + fraction * kUnits[u].second;
            if (us > kMaxLengthSeconds * kMicrosPerSecond)
                return refuse(text, "the length is too long");
            if (in.atEnd())
                break;
            number = in.digits(1, 18);
            if (number < 0)
                return refuse(text, expected);
        }
    }
    if (us <= 0)
        return refuse(text, "a clip must have a length");
    TimeReading reading;
    reading.ok = true;
    reading.us = us;
    return reading;
}

std::string clipTimeText(std::int64_t us, bool utc)
{
    ::tzset();
    const long offset = utc ? 0 : localOffsetAt(floorDiv(us, kMicrosPerSecond)).seconds;
    return wallText(us, offset, true);
}

} // namespace clip
