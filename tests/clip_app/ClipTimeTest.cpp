// The times and lengths of a clip as an operator types them, read in the
// zone of Europe/London: its summer time begins 2026-03-29 01:00 UTC (the
// clock goes from 01:00 to 02:00) and ends 2026-10-25 01:00 UTC (from 02:00
// back to 01:00).

#include "archive/clip/ClipTime.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

// Readings count in microseconds; this lets the expected lengths below be written in whole
// seconds.
constexpr std::int64_t kSecond = 1'000'000;

// Each test runs with TZ set to London, whatever the machine's own zone. The variable is set as
// the fixture is constructed, so it is in place before SetUp runs.
class ClipTimes : public ::testing::Test {
protected:
    // The C library keeps the zone it last read, so a changed TZ has to be announced before local
    // times are converted.
    void SetUp() override { ::tzset(); }
    void TearDown() override
    {
        // The guard must end before tzset runs. Left to the fixture's destructor, it would end
        // after the last tzset here, and the C library would stay on London's rules for later
        // tests.
        zone_.reset();
        ::tzset();
    }
    // The instant of a UTC text such as "2026-03-30 00:30:00".
    static std::int64_t utc(const std::string& text)
    {
        // The present moment can be 0 because the text carries its full date; only a clock alone
        // or "yesterday" depends on it.
        const clip::TimeReading reading = clip::readClipTime(text, 0, true);
        // An ASSERT would not compile here, since it returns without a value. A bad text therefore
        // marks the test as failed but still hands back the reading's number.
        EXPECT_TRUE(reading.ok) << reading.error;
        return reading.us;
    }

private:
    // It is optional so that TearDown can end it early.
    std::optional<testsupport::ScopedEnv> zone_{std::in_place, "TZ", std::string("Europe/London")};
};

// Each row is read against its own present moment, so the results do not depend on the day the
// test runs.
TEST_F(ClipTimes, timesAreReadByTheZonesRulesAndRefusedWhenTheClockShowsThemTwiceOrNever)
{
    struct Case {
        const char* name;
        const char* text;
        const char* now;   // UTC, for "today" and "yesterday"
        bool utc;
        const char* means; // the instant as UTC text; "" when refused
        const char* error; // part of the refusal, after the quoted text
    };
    // The present moment is turned into a local date first. At 2026-07-01 23:30 UTC London already
    // has 00:30 on 2 July, so "00:30" means that same instant. At 2026-03-29 23:30 UTC it is 30
    // March 00:30 in London, and yesterday's 00:30 is 23 hours earlier, at 00:30 UTC; taking off
    // 24 hours would land on 28 March.
    const std::vector<Case> cases = {
        {"a winter date and clock", "2027-01-01 14:28", "2027-01-05 10:00:00", false, "2027-01-01 14:28:00.000", ""},
        {"a summer time is an hour ahead of UTC", "2026-07-01 14:28", "2027-01-05 10:00:00", false,
         "2026-07-01 13:28:00.000", ""},
        {"a T and milliseconds", "2027-01-01T14:28:05.250", "2027-01-05 10:00:00", false, "2027-01-01 14:28:05.250",
         ""},
        {"a clock alone is today's", "14:28", "2027-01-05 10:00:00", false, "2027-01-05 14:28:00.000", ""},
        {"today's date is the local one", "00:30", "2026-07-01 23:30:00", false, "2026-07-01 23:30:00.000", ""},
        {"a day alone is its midnight", "2026-07-01", "2027-01-05 10:00:00", false, "2026-06-30 23:00:00.000", ""},
        {"yesterday is the calendar day before, across the change to summer time", "yesterday 00:30",
         "2026-03-29 23:30:00", false, "2026-03-29 00:30:00.000", ""},
        {"yesterday across the change back", "yesterday 12:00", "2026-10-26 12:00:00", false,
         "2026-10-25 12:00:00.000", ""},
        {"an offset", "2027-01-01 14:28-05:00", "2027-01-05 10:00:00", false, "2027-01-01 19:28:00.000", ""},
        {"Z is UTC", "2026-07-01 14:28Z", "2027-01-05 10:00:00", false, "2026-07-01 14:28:00.000", ""},
        {"--utc", "2026-07-01 14:28", "2027-01-05 10:00:00", true, "2026-07-01 14:28:00.000", ""},
        {"the repeated hour with summer time's offset", "2026-10-25 01:30+01:00", "2027-01-05 10:00:00", false,
         "2026-10-25 00:30:00.000", ""},
        {"the repeated hour with winter's offset", "2026-10-25 01:30+00:00", "2027-01-05 10:00:00", false,
         "2026-10-25 01:30:00.000", ""},
        {"the repeated hour in UTC", "2026-10-25 01:30", "2027-01-05 10:00:00", true, "2026-10-25 01:30:00.000", ""},
        {"the repeated hour", "2026-10-25 01:30", "2027-01-05 10:00:00", false, "",
         "the local clock shows this time twice, at 2026-10-25 00:30:00 UTC (BST, +01:00) or 2026-10-25 01:30:00 "
         "UTC (GMT, +00:00); give the time with --utc or with one of these offsets"},
        {"the skipped hour", "2026-03-29 01:30", "2027-01-05 10:00:00", false, "",
         "the local clock never shows this time: it goes forward from GMT (+00:00) to BST (+01:00) then"},
        {"24:00", "2027-01-01 24:00", "2027-01-05 10:00:00", false, "", "an hour is from 0 to 23"},
        {"30 February", "2027-02-30 14:28", "2027-01-05 10:00:00", false, "", "February 2027 has no day 30"},
        {"month 13", "2027-13-01 14:28", "2027-01-05 10:00:00", false, "", "there is no month 13"},
        {"a minute of 60", "14:60", "2027-01-05 10:00:00", false, "", "a minute is from 00 to 59"},
        {"a leap second", "14:28:60", "2027-01-05 10:00:00", false, "", "a second is from 00 to 59"},
        {"seven digits of a second", "14:28:05.1234567", "2027-01-05 10:00:00", false, "",
         "a fraction of a second has 1 to 6 digits"},
        {"trailing words", "14:28 tomorrow", "2027-01-05 10:00:00", false, "", "\"tomorrow\" after the time"},
        {"a one-digit month", "2027-1-01 14:28", "2027-01-05 10:00:00", false, "", "a time is \"2027-01-01 14:28\""},
        {"words", "half past two", "2027-01-05 10:00:00", false, "", "a time is"},
        {"before 1970", "1969-12-31 23:00", "2027-01-05 10:00:00", false, "", "the year must be from 1970"},
        {"an offset that carries it before 1970", "1970-01-01 00:30+01:00", "2027-01-05 10:00:00", false, "",
         "the time must lie from 1970 to 9999 in UTC"},
        {"an offset of 25 hours", "14:28+25:00", "2027-01-05 10:00:00", false, "", "at most 18:00"},
        {"nothing", "", "2027-01-05 10:00:00", false, "", "no time given"},
    };
    for (const Case& c : cases) {
        // Names the row in any failure message, as all rows share the same checks.
        SCOPED_TRACE(c.name);
        const clip::TimeReading reading = clip::readClipTime(c.text, utc(c.now), c.utc);
        // An empty expected instant selects the refusal checks.
        if (*c.means) {
            // A wrongly refused row ends the whole test, so the rows after it are not tried.
            ASSERT_TRUE(reading.ok) << reading.error;
            // Comparing in UTC keeps the expected text unambiguous even in the repeated hour.
            EXPECT_EQ(clip::clipTimeText(reading.us, true), c.means);
        } else {
            EXPECT_FALSE(reading.ok) << clip::clipTimeText(reading.us, true);
            // Searching backwards from position 0 can only match at the start, so this checks that
            // the refusal opens with the operator's text in quotes, even when that text is empty.
            EXPECT_EQ(reading.error.rfind("\"" + std::string(c.text) + "\": ", 0), 0u) << reading.error;
            EXPECT_NE(reading.error.find(c.error), std::string::npos) << reading.error;
        }
    }
}

TEST_F(ClipTimes, fractionsAreKeptToTheMicrosecond)
{
    const clip::TimeReading reading = clip::readClipTime("2027-01-01 14:28:05.000001", 0, false);
    ASSERT_TRUE(reading.ok) << reading.error;
    // The text form of a time shows only milliseconds and would hide the last digit, so the
    // numbers are compared. London is on UTC in January, which lets the local reading be set
    // against a UTC one.
    EXPECT_EQ(reading.us, utc("2027-01-01 14:28:05") + 1);
}

TEST_F(ClipTimes, lengthsAreReadInUnitsOrAsAClock)
{
    struct Case {
        const char* text;
        std::int64_t us;   // 0: refused
        const char* error; // part of the refusal
    };
    // A clock is hours, minutes and seconds: "+1:02:03.5" is 3600 + 120 + 3.5 = 3723.5 seconds.
    // Units must run from large to small, so "+1m1h" is refused. The last row would be about
    // 8.6e24 microseconds, far past the 9.2e18 a 64-bit count can hold, and must be refused, not
    // wrapped.
    const std::vector<Case> cases = {
        {"+7m", 420 * kSecond, ""},
        {"+90s", 90 * kSecond, ""},
        {"+1h30m", 5400 * kSecond, ""},
        {"+2.5s", 2'500'000, ""},
        {"+1.5h", 5400 * kSecond, ""},
        {"+1d", 86'400 * kSecond, ""},
        {"+00:07:00", 420 * kSecond, ""},
        {"+1:02:03.5", 3723'500'000, ""},
        {"+0.000001s", 1, ""},
        {"+0s", 0, "a clip must have a length"},
        {"7m", 0, "a length is \"+7m\""},
        {"+7", 0, "a number needs its unit"},
        {"+1h30", 0, "a number needs its unit"},
        {"+1m1h", 0, "a length is"},
        {"+00:60:00", 0, "minutes and seconds are from 00 to 59"},
        {"+99999999999999d", 0, "the length is too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const clip::TimeReading reading = clip::readClipLength(c.text);
        // Zero can stand for a refusal in the table because a length of zero is itself refused.
        EXPECT_EQ(reading.ok, c.us > 0) << reading.error;
        // This holds for refused rows too: a refusal must leave the length at 0.
        EXPECT_EQ(reading.us, c.us);
        if (c.us == 0) {
            EXPECT_EQ(reading.error.rfind("\"" + std::string(c.text) + "\": ", 0), 0u) << reading.error;
            EXPECT_NE(reading.error.find(c.error), std::string::npos) << reading.error;
        }
    }
}

TEST_F(ClipTimes, timesAreShownInTheLocalClockOrInUtc)
{
    // Four milliseconds show that the fraction is padded to three digits, and a July date that the
    // two clocks differ by an hour.
    const std::int64_t summer = utc("2026-07-01 13:28:05.004");
    EXPECT_EQ(clip::clipTimeText(summer, false), "2026-07-01 14:28:05.004");
    EXPECT_EQ(clip::clipTimeText(summer, true), "2026-07-01 13:28:05.004");
}

} // namespace
