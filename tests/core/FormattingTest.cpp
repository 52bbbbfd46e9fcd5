// The panels' number and time formats, as an operator reads them, under known
// locales.

#include "core/Formatting.h"
#include "tests/support/LocaleScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

using namespace core;

namespace {

// NaN compares unequal even to itself, so the tables below use it only as an input and expect an
// ordinary value for it. Infinity equals itself and can stand in the expected column too.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct NumberCase {
    double value;
    double expected;
};

// Only an exact tie looks at the neighbour's parity: 2.5 gives 2 and 3.5 gives 4, while 2.4999 and
// 2.5001 go to the nearest whole number. Infinities pass through and NaN becomes 0.
TEST(RoundHalfEven, halvesGoToTheEvenNeighbour)
{
    // From 2^52 upwards a double has no fraction bits. Rounding by adding 0.5 and cutting would
    // spoil 2^52 + 1, because the sum is itself a tie and lands on 2^52 + 2.
    const NumberCase cases[] = {
        {0.5, 0},     {1.5, 2},       {2.5, 2},         {3.5, 4},         {-0.5, 0},      {-1.5, -2},
        {-2.5, -2},   {2.4999, 2},    {2.5001, 3},      {-2.5001, -3},    {7.0, 7},       {1e300, 1e300},
        {4503599627370497.0, 4503599627370497.0}, // 2^52 + 1: already whole
        {kInf, kInf}, {-kInf, -kInf}, {kNaN, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(core::roundHalfEven(c.value), c.expected);
        // -0.0 == 0.0 holds, so the comparison above accepts a negative zero from -0.5; only the
        // sign bit tells them apart.
        EXPECT_FALSE(std::signbit(core::roundHalfEven(c.value)) && c.expected == 0) << "negative zero";
    }
}

// Converting a double outside the 64-bit range to an integer is undefined in C++, so the limits
// have to be tested before the cast. INT64_MAX has no exact double and turns into 2^63 in a
// comparison: a check for "greater than INT64_MAX" would let 2^63 itself through. Just below 2^63
// doubles are 1024 apart, which makes 2^63 - 1024 the last one that must convert unchanged.
TEST(RoundToInt64, saturatesInsteadOfOverflowing)
{
    const struct {
        double value;
        std::int64_t expected;
    } cases[] = {
        {2.5, 2},
        {-3.5, -4},
        {1e300, INT64_MAX},
        {-1e300, INT64_MIN},
        {kInf, INT64_MAX},
        {-kInf, INT64_MIN},
        {kNaN, 0},
        {9223372036854775808.0, INT64_MAX},  // 2^63
        {-9223372036854775808.0, INT64_MIN}, // -2^63 fits exactly
        {9223372036854774784.0, 9223372036854774784LL}, // the largest double below 2^63
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(core::roundToInt64(c.value), c.expected);
    }
}

// The longest valid prefix counts, and text without one gives 0. An exponent belongs to the number
// only when digits follow it: "1e+" and "3ex" stop before the "e", "2E-2" does not. A sign must
// touch its number, so "- 5" is 0. "0x10" is 0 because reading stops at the "x"; strtod would
// return 16. Too many digits or too large an exponent give an infinity, not an error.
TEST(LeadingNumber, readsTheNumberAtTheStartOfATextAndStops)
{
    const struct {
        std::string text;
        double expected;
    } cases[] = {
        {"  25 ", 25},   {"12abc", 12},  {"", 0},        {"x", 0},       {"-1", -1},     {"2.5", 2.5},
        {"+7", 7},       {"\t\n 3", 3},  {"1.5.3", 1.5}, {".5", 0.5},    {"5.", 5},      {"-", 0},
        {".", 0},        {"-.25", -0.25}, {"1e3", 1000}, {"2E-2", 0.02}, {"1e", 1},      {"1e+", 1},
        {"3ex", 3},      {"- 5", 0},     {"--5", 0},     {"0x10", 0},    {"007", 7},     {"1,5", 1},
        {"\xd9\xa1", 0}, // a digit of another script is not a decimal digit here
        {"12\r", 12},    {"1e400", kInf}, {"-1e400", -kInf}, {"1e-400", 0}, {std::string(400, '9'), kInf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(core::leadingNumber(c.text), c.expected);
    }
}

// German writes a decimal comma, so a locale-aware parser would read "2,5" as 2.5. Here the comma
// ends the number and leaves 2.
TEST(LeadingNumber, readsAPointAsTheDecimalPointInEveryLocale)
{
    LocaleScope locale("de_DE");
    EXPECT_EQ(core::leadingNumber("2.5"), 2.5);
    EXPECT_EQ(core::leadingNumber("2,5"), 2);
}

// 100000 digits are far beyond the largest double, about 1.8e308, so the text reads as an
// infinity, which the rounding then saturates.
TEST(LeadingNumber, aHugeNumberConvertsSafelyToAnInteger)
{
    EXPECT_EQ(core::roundToInt64(core::leadingNumber(std::string(100000, '1'))), INT64_MAX);
    EXPECT_EQ(core::roundToInt64(core::leadingNumber("-" + std::string(100000, '1'))), INT64_MIN);
}

struct FormatCase {
    double value;
    const char* expected;
};

// Runs under whatever locale the caller has set, so a LocaleScope must be alive before the call.
// The checks don't stop at a failure: every case is reported with its value.
void expectFormats(QString (*format)(double), std::initializer_list<FormatCase> cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(format(c.value).toStdString(), c.expected);
    }
}

// Ties go to the even second: 2.5 shows 2, and 3599.5 becomes 3600, a full hour. Whole days drop
// out, so 90061 = 86400 + 3661 shows 01:01:01, and the sign is lost.
TEST(FormatElapsed, showsRoundedSecondsAsATimeOfDay)
{
    expectFormats(core::formatElapsed, {
                                     {61.4, "00:01:01"},
                                     {0.5, "00:00:00"},
                                     {1.5, "00:00:02"},
                                     {2.5, "00:00:02"},
                                     {0, "00:00:00"},
                                     {59.6, "00:01:00"},
                                     {3599.5, "01:00:00"},
                                     {86399, "23:59:59"},
                                     {86400, "00:00:00"},
                                     {90061, "01:01:01"},
                                     {-61, "00:01:01"},
                                     {kNaN, "00:00:00"},
                                 });
}

// No particular time is expected, only one that parses. The negative values matter because
// INT64_MIN, where roundToInt64 saturates, has no positive counterpart to drop the sign to.
TEST(FormatElapsed, anyCountGivesAValidTime)
{
    for (double value : {1e300, -1e300, kInf, -kInf}) {
        SCOPED_TRACE(value);
        const QString text = core::formatElapsed(value);
        ASSERT_EQ(text.size(), 8);
        EXPECT_TRUE(QTime::fromString(text, QStringLiteral("hh:mm:ss")).isValid()) << text.toStdString();
    }
}

// Ties go away from zero here, unlike in the elapsed time: 2.5 shows 3. Emptiness is decided after
// rounding, so 0.4 shows nothing as well.
TEST(FormatGrouped, groupsThousandsAndShowsNothingForZero)
{
    LocaleScope locale("en_US");
    expectFormats(core::formatGrouped, {
                                     {8000, "8,000"},
                                     {22050, "22,050"},
                                     {0, ""},
                                     {176400, "176,400"},
                                     {44100, "44,100"},
                                     {999, "999"},
                                     {999.5, "1,000"},
                                     {2.5, "3"},
                                     {0.4, ""},
                                     {-0.4, ""},
                                     {1234567, "1,234,567"},
                                     {-8000, "-8,000"},
                                     {kNaN, ""},
                                 });
}

// Qt's C locale omits group separators by default, so grouping there has to be asked for.
TEST(FormatGrouped, usesTheSeparatorOfTheLocaleAndGroupsEvenInTheCLocale)
{
    {
        LocaleScope locale("de_DE");
        EXPECT_EQ(core::formatGrouped(176400).toStdString(), "176.400");
    }
    {
        LocaleScope locale("C");
        EXPECT_EQ(core::formatGrouped(176400).toStdString(), "176,400");
    }
}

// Rounding works on the decimal digits a reader sees, not on the stored binary value, which would
// give 1.00 for 1.005. A carry can add a group, as 999999.995 shows, and a result of zero loses
// its minus sign.
TEST(FormatGroupedTwoDecimals, groupsAndRoundsTheDecimalValue)
{
    LocaleScope locale("en_US");
    expectFormats(core::formatGroupedTwoDecimals, {
                                                {1234.5, "1,234.50"},
                                                {0, "0.00"},
                                                {0.005, "0.01"},
                                                {1.005, "1.01"}, // stored as 1.00499999...
                                                {0.004, "0.00"},
                                                {-0.001, "0.00"},
                                                {999999.995, "1,000,000.00"},
                                                {1234567.891, "1,234,567.89"},
                                                {-1234.5, "-1,234.50"},
                                            });
    LocaleScope german("de_DE");
    EXPECT_EQ(core::formatGroupedTwoDecimals(1234.5).toStdString(), "1.234,50");
}

// 0.125 is stored exactly, so it is a true tie and shows that ties go up here, not to the even
// 0.12. An infinity shows as zero.
TEST(FormatTwoDecimals, roundsTheDecimalValueWithoutGrouping)
{
    LocaleScope locale("en_US");
    expectFormats(core::formatTwoDecimals, {
                                         {12.345, "12.35"}, // stored as 12.34499999...
                                         {1234.5, "1234.50"},
                                         {0, "0.00"},
                                         {2.999, "3.00"},
                                         {0.01, "0.01"},
                                         {9.995, "10.00"},
                                         {1e-20, "0.00"},
                                         {0.125, "0.13"},
                                         {-12.345, "-12.35"},
                                         {kInf, "0.00"},
                                     });
    // Opened while the en_US scope is still alive; the two are destroyed in reverse order.
    LocaleScope german("de_DE");
    EXPECT_EQ(core::formatTwoDecimals(12.345).toStdString(), "12,35");
}

// Padding counts digits without the sign, so -5 gives "-05", and longer numbers are not cut.
// INT64_MIN cannot be negated in 64 bits, so its digits can't come from a plain sign flip.
TEST(FormatTwoDigits, padsToTwoDigits)
{
    const struct {
        std::int64_t value;
        const char* expected;
    } cases[] = {{5, "05"}, {0, "00"}, {21, "21"}, {123, "123"}, {-5, "-05"}, {INT64_MIN, "-9223372036854775808"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(core::formatTwoDigits(c.value).toStdString(), c.expected);
    }
}

// Cutting a zone off the end of the pattern is not enough, as the zh_CN case shows.
TEST(FormatLongTime, followsTheLocaleAndLeavesOutTheTimeZone)
{
    const struct {
        const char* locale;
        const char* expected;
    } cases[] = {
        {"en_US", "2:30:05 PM"},
        {"de_DE", "14:30:05"},
        {"zh_CN", "14:30:05"}, // the zone comes first there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        LocaleScope locale(c.locale);
        EXPECT_EQ(core::formatLongTime(QTime(14, 30, 5)).toStdString(), c.expected);
    }
}

} // namespace
