// How the heard position follows the device's measurements and the clock, on
// made-up timelines (8000 frames a second, so 8 frames a millisecond).

#include "library/PlaybackPosition.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using library::PlaybackPosition;
using Clock = PlaybackPosition::Clock;

// What the device reports at one moment of the made-up clock. The gap between `written` and
// `heard` is still queued: {0, 800, 8800, true} has 8000 frames, one second, waiting.
struct Measurement {
    int atMs;
    long long heard;   // written less delay, as the device reports it
    long long written;
    bool running;
};

struct Reading {
    int atMs;
    long long expected;
};

// Both lists must be in order of time, because the test walks them once, side by side, and never
// goes back.
struct TimelineCase {
    const char* name;
    long long startFrame;
    std::vector<Measurement> measurements;
    std::vector<Reading> readings; // taken after the measurements at or before their time
};

void PrintTo(const TimelineCase& c, std::ostream* out)
{
    *out << "from frame " << c.startFrame << ", " << c.measurements.size() << " measurements to "
         << (c.measurements.empty() ? 0 : c.measurements.back().atMs) << " ms, " << c.readings.size()
         << " readings to " << (c.readings.empty() ? 0 : c.readings.back().atMs) << " ms";
}

class PlaybackPositionTest : public ::testing::TestWithParam<TimelineCase> {};

TEST_P(PlaybackPositionTest, followsTheTimeline)
{
    const TimelineCase& c = GetParam();
    // Times are offsets from a default time point, not readings of a real clock, so two seconds of
    // playing take no real time.
    const Clock::time_point zero{};
    const auto at = [zero](int ms) { return zero + std::chrono::milliseconds(ms); };
    PlaybackPosition position(c.startFrame, 8000, zero);
    std::size_t next = 0;
    for (const Reading& r : c.readings) {
        // Feeds the measurements due by this reading, each once, since `next` lives outside the
        // outer loop. With `<=`, one made at the same millisecond as the reading counts for it.
        while (next < c.measurements.size() && c.measurements[next].atMs <= r.atMs) {
            const Measurement& m = c.measurements[next++];
            position.measure(m.heard, m.written, m.running, at(m.atMs));
        }
        EXPECT_EQ(position.at(at(r.atMs)), r.expected) << "at " << r.atMs << " ms";
    }
}

// Expected values grow by 8 frames a millisecond from a measurement: 1600 at 200 ms gives 1600 +
// 199 * 8 = 3192 at 399 ms. A report behind the clock does not pull the position back (1000 at 300
// ms leaves 2400), one ahead moves it on (4000 at 400 ms instead of 3200), and `written` is the
// ceiling (800 + 600 * 8 = 5600 becomes 4000). In the first case the clock counts for nothing
// until `heard` has left the start frame.
INSTANTIATE_TEST_SUITE_P(
    Timelines, PlaybackPositionTest,
    ::testing::Values(
        TimelineCase{"staysAtTheStartUntilTheDeviceConsumes",
                     800,
                     {{0, 800, 8800, true}, {300, 800, 8800, true}, {500, 1600, 9600, true}},
                     {{0, 800}, {200, 800}, {300, 800}, {500, 1600}, {600, 2400}}},
        TimelineCase{"movesWithTheClockBetweenMeasurements",
                     0,
                     {{0, 0, 6400, true}, {200, 1600, 8000, true}},
                     {{200, 1600}, {300, 2400}, {399, 3192}}},
        TimelineCase{"doesNotStallWhileADeviceHoldsItsDelayStill",
                     0,
                     {{0, 0, 12800, true}, {200, 1600, 12800, true}, {400, 1600, 12800, true},
                      {800, 1600, 12800, true}, {1000, 3200, 14400, true}},
                     {{400, 3200}, {800, 6400}, {1000, 8000}, {1100, 8800}}},
        TimelineCase{"takesAMeasurementAheadOfTheClock",
                     0,
                     {{0, 0, 12800, true}, {200, 1600, 12800, true}, {400, 4000, 12800, true}},
                     {{400, 4000}, {500, 4800}}},
        TimelineCase{"neverPassesTheFramesWritten",
                     0,
                     {{0, 0, 4000, true}, {100, 800, 4000, true}},
                     {{400, 3200}, {700, 4000}, {2000, 4000}}},
        TimelineCase{"standsStillWhileTheDeviceDoesNotRun",
                     0,
                     {{0, 0, 4000, true}, {100, 800, 4000, true}, {300, 2400, 4000, false}},
                     {{300, 2400}, {900, 2400}}},
        TimelineCase{"neverGoesBack",
                     0,
                     {{0, 0, 8000, true}, {100, 800, 8000, true}, {300, 1000, 8000, true}},
                     {{300, 2400}, {400, 3200}}}),
    [](const ::testing::TestParamInfo<TimelineCase>& info) { return std::string(info.param.name); });

} // namespace
