// The display text of a log name: heading and times under US English settings,
// the two-digit year rule, and names that do not follow the log layout.

#include "library/catalog/LogCatalog.h"
#include "library/LogTextMaker.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

using library::LogDisplayName;

namespace {

// Takes the text before the first tilde and trims the blanks that separate it from the times, so
// the exact spacing is checked only where a test compares the whole text.
QString heading(const std::string& name) { return LogDisplayName(name).section(u'~', 0, 0).trimmed(); }
// Takes everything after the first tilde up to the end, so a second tilde would show up in the
// comparison.
QString times(const std::string& name) { return LogDisplayName(name).section(u'~', 1); }

TEST(LogDisplayNameTest, aFinishedLogGivesItsDayAndTimes)
{
    // The first six digits are the day as year, month and day, the next six the start time, and
    // the last six before the suffix the end time.
    EXPECT_EQ(LogDisplayName("960315143000  - 150000.wav"), QStringLiteral("Friday, March 15, 1996   ~2:30:00 PM-3:00:00 PM"));
}

TEST(LogDisplayNameTest, headingsNameWeekdayMonthDayAndFourDigitYear)
{
    struct Case {
        const char* date;
        const char* heading;
    };
    // The rows cover all seven weekdays and all twelve months. Years 29 and 30 mark the turn of
    // the century rule: 29 is read as 2029 and 30 as 1930. Year 00 is 2000, a leap year, so
    // February 29 is a date there.
    const std::vector<Case> cases = {
        {"960310", "Sunday, March 10, 1996"},     {"960311", "Monday, March 11, 1996"},
        {"960312", "Tuesday, March 12, 1996"},    {"960313", "Wednesday, March 13, 1996"},
        {"960314", "Thursday, March 14, 1996"},   {"960316", "Saturday, March 16, 1996"},
        {"000101", "Saturday, January 1, 2000"},  {"000229", "Tuesday, February 29, 2000"},
        {"290430", "Monday, April 30, 2029"},     {"291231", "Monday, December 31, 2029"},
        {"300101", "Wednesday, January 1, 1930"}, {"990630", "Wednesday, June 30, 1999"},
        {"990731", "Saturday, July 31, 1999"},    {"240802", "Friday, August 2, 2024"},
        {"240905", "Thursday, September 5, 2024"}, {"241001", "Tuesday, October 1, 2024"},
        {"241111", "Monday, November 11, 2024"},  {"241224", "Tuesday, December 24, 2024"},
        {"250523", "Friday, May 23, 2025"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(heading(std::string(c.date) + "120000  - 130000.wav"), QString::fromLatin1(c.heading)) << c.date;
}

TEST(LogDisplayNameTest, timesAreReadByPositionAndCarryPastTheirRange)
{
    struct Case {
        const char* name;
        const char* times;
    };
    // Hours, minutes and seconds are added up and whole days dropped: 25:60:61 comes to 26:01:01,
    // shown as 2:01:01 AM. A part without a leading number counts as zero, so "15yy00" is
    // 15:00:00. When the name has only twelve digits, the same six serve as start and end.
    const std::vector<Case> cases = {
        {"960315000000  - 000001.wav", "12:00:00 AM-12:00:01 AM"},
        {"960315120000  - 235959.wav", "12:00:00 PM-11:59:59 PM"},
        {"960315235500  - 000500.wav", "11:55:00 PM-12:05:00 AM"},  // past midnight
        {"960315256061  - 240000.wav", "2:01:01 AM-12:00:00 AM"},   // 25:60:61, 24:00:00
        {"9603151430xx  - 15yy00.wav", "2:30:00 PM-3:00:00 PM"},    // parts that are not numbers
        {"96031514 3 0  - 1 5 0 .wav", "2:03:00 PM-1:05:00 AM"},    // digits after blanks
        {"960315143000.wav", "2:30:00 PM-2:30:00 PM"},              // the end is the last six
        {"960315143000  - 150000", "2:30:00 PM-3:00:00 PM"},        // no suffix
        {"960315143000  - 150000.wav.wav", "2:30:00 PM-3:00:00 PM"}, // the first dot ends it
    };
    for (const Case& c : cases)
        EXPECT_EQ(times(c.name), QString::fromLatin1(c.times)) << c.name;
}

TEST(LogDisplayNameTest, aNameWithoutACalendarDateIsItsOwnHeading)
{
    struct Case {
        std::string name;
        QString heading;
        const char* times;
    };
    const QString replacement(QChar::ReplacementCharacter);
    // The heading is then the whole name, suffix included, while the times are still read by
    // position. "9603.wav" has nothing at the start time's position, which gives midnight. A tab,
    // a tilde and each byte that is not valid UTF-8 become one replacement character apiece, but a
    // properly encoded accented letter stays.
    const std::vector<Case> cases = {
        {"961315143000  - 150000.wav", "961315143000  - 150000.wav", "2:30:00 PM-3:00:00 PM"}, // month 13
        {"960230143000  - 150000.wav", "960230143000  - 150000.wav", "2:30:00 PM-3:00:00 PM"}, // February 30
        {"990229143000  - 150000.wav", "990229143000  - 150000.wav", "2:30:00 PM-3:00:00 PM"}, // not a leap year
        {"960015143000  - 150000.wav", "960015143000  - 150000.wav", "2:30:00 PM-3:00:00 PM"}, // month 0
        {"odd name, but long enough.wav", "odd name, but long enough.wav", "12:00:00 AM-12:00:00 AM"},
        {"9603.wav", "9603.wav", "12:00:00 AM-12:03:00 AM"}, // 96:03 is four days and three minutes
        {"", "", "12:00:00 AM-12:00:00 AM"},
        {"tab\there~tilde 123456.wav", "tab" + replacement + "here" + replacement + "tilde 123456.wav",
         "12:00:00 AM-12:34:56 PM"},
        {"\xE9t\xE9 \xE9t\xE9 recording, quite long.wav",
         replacement + "t" + replacement + " " + replacement + "t" + replacement + " recording, quite long.wav",
         "12:00:00 AM-12:00:00 AM"},
        {"\xC3\xA9t\xC3\xA9 recording, quite long.wav", QString::fromUtf8("\xC3\xA9t\xC3\xA9 recording, quite long.wav"),
         "12:00:00 AM-12:00:00 AM"},
    };
    for (const Case& c : cases) {
        const QString text = LogDisplayName(c.name);
        // The full text is compared, not the two helpers' parts, because trimming would hide a
        // change in the blanks before the tilde.
        EXPECT_EQ(text, c.heading + "   ~" + QString::fromLatin1(c.times)) << '"' << c.name << '"';
        // The tilde divides heading from times, so one let through from the name would move the
        // point where the text is split.
        EXPECT_EQ(text.count(u'~'), 1) << '"' << c.name << '"';
    }
}

TEST(LogDisplayNameTest, aDayPartWithFewerDigitsIsReadAsFarAsItGoes)
{
    // The day "1x" is read as 1, since reading stops at the first character that is not a digit.
    EXPECT_EQ(heading("96031x143000  - 150000.wav"), QStringLiteral("Friday, March 1, 1996"));
    // The year "9x" is read as 9 and then follows the two-digit rule to 2009.
    EXPECT_EQ(heading("9x0315143000  - 150000.wav"), QStringLiteral("Sunday, March 15, 2009"));
}

} // namespace
