// Reading a log name by position: the start's day, the start and end seconds
// of the day and the length between them, for log names and for names that do
// not follow the layout.

#include "library/catalog/LogName.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using library::LogName;

int at(int h, int m, int s) { return h * 3600 + m * 60 + s; }

TEST(LogNameTest, readsTheStartsDayTheTimesAndTheLength)
{
    struct Case {
        std::string name;
        QDate date;
        int start;
        int end;
        int length;
    };
    const std::vector<Case> cases = {
        {"960315143000  - 150000.wav", QDate(1996, 3, 15), at(14, 30, 0), at(15, 0, 0), 1800},
        {"960315143005.wav", QDate(1996, 3, 15), at(14, 30, 5), at(14, 30, 5), 0}, // the end is the last six
        {"960315235500  - 000500.wav", QDate(1996, 3, 15), at(23, 55, 0), at(0, 5, 0), 600}, // past midnight
        {"290430120000  - 120001.wav", QDate(2029, 4, 30), at(12, 0, 0), at(12, 0, 1), 1},
        {"300101120000  - 120001.wav", QDate(1930, 1, 1), at(12, 0, 0), at(12, 0, 1), 1},
        {"960315256061  - 240000.wav", QDate(1996, 3, 15), at(2, 1, 1), 0, at(21, 58, 59)}, // carried, wrapped
        {"9603151430xx  - 15yy00.wav", QDate(1996, 3, 15), at(14, 30, 0), at(15, 0, 0), 1800},
        {"96031514 3 0  - 1 5 0 .wav", QDate(1996, 3, 15), at(14, 3, 0), at(1, 5, 0), at(11, 2, 0)},
        {"960315143000  - 150000.wav.wav", QDate(1996, 3, 15), at(14, 30, 0), at(15, 0, 0), 1800},
        // The first dot ends the base: no start part, the end is the date.
        {"960612.00002  - 100002.wav", QDate(1996, 6, 12), 0, at(0, 6, 12), at(0, 6, 12)},
        {"961315143000  - 150000.wav", QDate(), at(14, 30, 0), at(15, 0, 0), 1800}, // month 13
        {"990229143000  - 150000.wav", QDate(), at(14, 30, 0), at(15, 0, 0), 1800}, // not a leap year
        {"9603.wav", QDate(), 0, at(0, 3, 0), at(0, 3, 0)},                          // 96:03 wraps
        {"odd name, but long enough.wav", QDate(), 0, 0, 0},
        {"", QDate(), 0, 0, 0},
    };
    for (const Case& c : cases) {
        const LogName parsed = LogName::parse(c.name);
        EXPECT_EQ(parsed.date, c.date) << '"' << c.name << '"';
        EXPECT_EQ(parsed.startSecond, c.start) << '"' << c.name << '"';
        EXPECT_EQ(parsed.endSecond, c.end) << '"' << c.name << '"';
        EXPECT_EQ(parsed.lengthSeconds(), c.length) << '"' << c.name << '"';
    }
}

TEST(LogNameTest, theDateTextIsTheFirstSixCharactersOfTheBase)
{
    EXPECT_EQ(LogName::parse("960315143000  - 150000.wav").dateText, "960315");
    EXPECT_EQ(LogName::parse("9603.wav").dateText, "9603");
    EXPECT_EQ(LogName::parse(".960315143000  - 150000.wav").dateText, "");
}

} // namespace
