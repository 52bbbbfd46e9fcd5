// The recording format's bytes per second and the recording time that the
// selected drives still hold, as the panel shows it.

#include "logger/Availability.h"
#include "tests/logger_panel/FakeFormatControl.h"
#include "tests/support/LocaleScope.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace logger;

namespace {

// The field order is what the cases below rely on, since they initialise by position: {2, 16,
// 44100} is two channels of 16 bits at 44100 samples a second.
struct Format {
    std::int16_t channels;
    std::int16_t bits;
    std::int32_t rate;
};

// The fake answers each read from its fields as they stand at that moment, so a test that keeps
// this pointer can change a field after wrapping the fake and the next calculation sees it.
automation::ComPtr<FakeFormatControl> controlWith(Format format)
{
    auto fake = FakeFormatControl::create();
    fake->channels = format.channels;
    fake->bitsPerSample = format.bits;
    fake->samplesPerSec = format.rate;
    return fake;
}

// The two drive rows split the free bytes so that they add up to the "ALL" row. The second row
// takes the remainder, which keeps odd totals exact: 5 bytes become 2 and 3.
core::ProgramState stateWithFreeBytes(std::int64_t freeBytes)
{
    core::ProgramState state;
    state.driveSpaceTable = {{"C:", freeBytes * 2, freeBytes / 2},
                             {"D:", freeBytes * 2, freeBytes - freeBytes / 2},
                             {"ALL", freeBytes * 4, freeBytes}};
    return state;
}

TEST(BytesPerSecond, multipliesChannelsBytesPerSampleAndRate)
{
    // Two channels of two bytes at 44100 give 176400. The largest format overflows 32 bits many
    // times over and must stop at INT32_MAX, while a negative channel count passes through as a
    // negative rate rather than becoming 0.
    const struct {
        Format format;
        std::int32_t expected;
    } cases[] = {
        {{1, 8, 8000}, 8000},    {{2, 16, 44100}, 176400}, {{1, 16, 22050}, 44100}, {{2, 8, 11025}, 22050},
        {{1, 12, 8000}, 16000}, // anything but 8 bits takes two bytes
        {{0, 16, 44100}, 0},
        {{32767, 16, INT32_MAX}, INT32_MAX}, // clamped, not wrapped
        {{-1, 16, 44100}, -88200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format.channels << " x " << c.format.bits << " x " << c.format.rate);
        auto fake = controlWith(c.format);
        auto control = wrapFake(fake);
        EXPECT_EQ(BytesPerSecond(control), c.expected);
    }
}

TEST(BytesPerSecond, aMemberThatCannotBeReadCountsAsItsDefault)
{
    auto fake = controlWith({2, 8, 8000});
    auto control = wrapFake(fake);

    // Read properly, 8 bits would give 2 x 1 x 8000 = 16000; the doubled result shows that the
    // failed read fell back to two bytes. Each failure is cleared before the next, so that one
    // member fails at a time.
    fake->bitsFails = true;
    EXPECT_EQ(BytesPerSecond(control), 32000) << "unreadable bits count as two bytes";
    fake->bitsFails = false;

    // The channel count and the rate fall back to 0, which makes the whole product 0.
    fake->channelsFails = true;
    EXPECT_EQ(BytesPerSecond(control), 0);
    fake->channelsFails = false;

    fake->samplesFails = true;
    EXPECT_EQ(BytesPerSecond(control), 0);
}

TEST(BytesPerSecond, aMissingControlGivesZero)
{
    auto fake = controlWith({2, 16, 44100});
    auto control = wrapFake(fake);
    // `fake` still holds its reference and a format worth 176400, so the zero can only come from
    // the wrapper having no control.
    control.release();
    EXPECT_EQ(BytesPerSecond(control), 0);
}

TEST(SecondsAvailable, dividesTheFreeSpaceOfAllDrivesLessTheBytesUsed)
{
    auto fake = controlWith({2, 16, 44100});
    auto control = wrapFake(fake);
    // 635040000 is 176400 x 3600, exactly one hour of this format.
    core::ProgramState state = stateWithFreeBytes(635040000);

    EXPECT_DOUBLE_EQ(SecondsAvailable(state, control, 0), 3600.0);
    // The call also stores the rate in the state, so it is not a pure query.
    EXPECT_EQ(state.currentBytesPerSecond, 176400);
    EXPECT_DOUBLE_EQ(SecondsAvailable(state, control, 176400 * 600), 3000.0);
    EXPECT_DOUBLE_EQ(SecondsAvailable(state, control, 88200), 3599.5);
    // One second more than the space holds gives -1: the result is not clamped here, and showing
    // it as zero is left to FormatTimeAvailable.
    EXPECT_DOUBLE_EQ(SecondsAvailable(state, control, 635040000 + 176400), -1.0);
}

TEST(SecondsAvailable, countsSpaceBeyondThirtyTwoBits)
{
    auto fake = controlWith({1, 8, 8000});
    auto control = wrapFake(fake);
    // The LL suffix makes the product 64-bit; 28.8 billion would not fit an int.
    core::ProgramState state = stateWithFreeBytes(8000LL * 3600 * 1000); // 28.8 GB
    EXPECT_DOUBLE_EQ(SecondsAvailable(state, control, 0), 3600.0 * 1000);
}

TEST(SecondsAvailable, noFormatOrNoSummaryRowHoldsNoTime)
{
    {
        auto fake = controlWith({0, 16, 44100});
        auto control = wrapFake(fake);
        core::ProgramState state = stateWithFreeBytes(1000000);
        // A stale value is planted first, so that the 0 found afterwards must have been written by
        // this call.
        state.currentBytesPerSecond = 12345;
        EXPECT_EQ(SecondsAvailable(state, control, 0), 0.0);
        EXPECT_EQ(state.currentBytesPerSecond, 0) << "the format is cached even when it holds no time";
    }
    {
        auto fake = controlWith({1, 8, 8000});
        auto control = wrapFake(fake);
        core::ProgramState empty;
        EXPECT_EQ(SecondsAvailable(empty, control, 0), 0.0);
        EXPECT_EQ(empty.currentBytesPerSecond, 8000);

        core::ProgramState noSummary;
        // The drive alone would hold 800000 / 8000 = 100 seconds. The expected 0 shows that the
        // time comes from the "ALL" row and is not summed from the drives.
        noSummary.driveSpaceTable = {{"C:", 1000000, 800000}};
        EXPECT_EQ(SecondsAvailable(noSummary, control, 0), 0.0);
    }
}

// The hours are rounded to two decimals first, and the hundredths are then turned into whole
// minutes: 44442 s is 12.345 h, shown as 12.35, and 35 hundredths x 0.6 is 21 minutes. Rounding in
// this order can carry into the hours, as 2.999 h becomes 3h 00m.
TEST(FormatTimeAvailable, showsWholeHoursAndMinutesFromHundredths)
{
    LocaleScope locale("en_US");
    auto fake = controlWith({1, 8, 8000});
    auto control = wrapFake(fake);
    const struct {
        double seconds;
        const char* expected;
    } cases[] = {
        {5400, "1h 30m"},      // 1.5 hours
        {10796.4, "3h 00m"},   // 2.999 hours
        {36, "0h 01m"},        // hundredths 01
        {72, "0h 01m"},        // hundredths 02
        {108, "0h 02m"},       // hundredths 03
        {3564, "0h 59m"},      // hundredths 99: never 60
        {44442, "12h 21m"},    // 12.345 hours, shown as 12.35
        {17.9, "0h 00m"},      // below half a hundredth
        {0, "0h 00m"},
        {360000, "100h 00m"},
        {3600000, "1000h 00m"}, // no thousands separator
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        // At 8000 bytes a second the free bytes are the seconds x 8000; rounding keeps a fraction
        // such as 10796.4 from losing a byte to truncation.
        core::ProgramState state = stateWithFreeBytes(std::llround(c.seconds * 8000));
        EXPECT_EQ(FormatTimeAvailable(state, control, 0).toStdString(), c.expected);
    }
}

TEST(FormatTimeAvailable, anHourOfCdAudio)
{
    auto fake = controlWith({2, 16, 44100});
    auto control = wrapFake(fake);
    core::ProgramState state = stateWithFreeBytes(635040000);
    EXPECT_EQ(FormatTimeAvailable(state, control, 0).toStdString(), "1h 00m");
}

TEST(FormatTimeAvailable, subtractsTheBytesOfTheRunningLog)
{
    auto fake = controlWith({1, 8, 8000});
    auto control = wrapFake(fake);
    core::ProgramState state = stateWithFreeBytes(8000 * 7200);
    // 7200 seconds of space less 1800 already recorded leaves 5400, an hour and a half.
    EXPECT_EQ(FormatTimeAvailable(state, control, 8000 * 1800).toStdString(), "1h 30m");
}

TEST(FormatTimeAvailable, splitsAtTheDecimalPointOfTheLocale)
{
    // German writes 1.5 hours with a comma, so a split at a fixed point would not find the
    // minutes.
    LocaleScope locale("de_DE");
    auto fake = controlWith({1, 8, 8000});
    auto control = wrapFake(fake);
    core::ProgramState state = stateWithFreeBytes(8000 * 5400);
    EXPECT_EQ(FormatTimeAvailable(state, control, 0).toStdString(), "1h 30m");
}

TEST(FormatTimeAvailable, noTimeShowsZero)
{
    auto fake = controlWith({1, 8, 8000});
    auto control = wrapFake(fake);

    // One minute of space less an hour of recording is -3540 seconds, which must show as zero and
    // not as a negative time.
    core::ProgramState overdrawn = stateWithFreeBytes(8000 * 60);
    EXPECT_EQ(FormatTimeAvailable(overdrawn, control, 8000 * 3600).toStdString(), "0h 00m");

    core::ProgramState failedQuery = stateWithFreeBytes(-1);
    EXPECT_EQ(FormatTimeAvailable(failedQuery, control, 0).toStdString(), "0h 00m");

    fake->channels = 0;
    core::ProgramState noFormat = stateWithFreeBytes(1000000000);
    EXPECT_EQ(FormatTimeAvailable(noFormat, control, 0).toStdString(), "0h 00m");

    // The negative rate turns plenty of free space into a negative time, a second way below zero
    // besides an overdrawn drive.
    fake->channels = -1;
    EXPECT_EQ(FormatTimeAvailable(noFormat, control, 0).toStdString(), "0h 00m");
}

} // namespace
