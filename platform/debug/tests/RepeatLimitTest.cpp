// A retry's repeated lines: within a limit's scope a line of a shape that
// passed less than an interval ago is held back; other lines pass.

#include "platform/debug/DebugOutput.h"
#include "platform/debug/RepeatLimit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct FakeTime {
    std::chrono::steady_clock::time_point now{};
    debug::RepeatLimit::Clock clock()
    {
        return [this] { return now; };
    }
};

TEST(RepeatLimit, aRetryThatKeepsFailingWritesOneLineAMinute)
{
    FakeTime time;
    debug::RepeatLimit limit(1min, time.clock());
    debug::ScopedCapture capture;
    // One try every 10 s for three minutes; each says the same two things,
    // one of them with the try's own stamp.
    for (int attempt = 0; attempt < 18; ++attempt) {
        debug::RepeatLimit::Scope scope(limit);
        debug::write("Error opening input device\n");
        debug::write("StartNewLog: no log is recorded in C:\\Veldoran Log Data\\2701020515" +
                         std::to_string(10 + attempt) + " .wav\n",
                     debug::Priority::Warning);
        time.now += 10s;
    }
    // One line a minute, at 0, 60 and 120 s, whatever each try says.
    EXPECT_EQ(capture.lines(), std::vector<std::string>(3, "Error opening input device\n"));
    EXPECT_EQ(limit.heldBack(), 33u);
}

TEST(RepeatLimit, linesOutsideAScopeOrOnAnotherThreadPassAndANewOutageSpeaksAgain)
{
    FakeTime time;
    debug::RepeatLimit limit(1min, time.clock());
    debug::ScopedCapture capture;
    {
        debug::RepeatLimit::Scope scope(limit);
        debug::write("the same\n");
        debug::write("the same\n");                         // held back
        debug::write("another\n");                          // within the minute of the first
        std::thread([] { debug::write("the same\n"); }).join(); // another thread's
    }
    debug::write("the same\n"); // outside the scope
    {
        // A first attempt notes what it says; the retry after it holds it back.
        debug::RepeatLimit::Scope note(limit, debug::RepeatLimit::Mode::NoteOnly);
        debug::write("noted\n");
    }
    {
        debug::RepeatLimit::Scope scope(limit);
        debug::write("noted\n");
    }
    limit.reset();
    {
        debug::RepeatLimit::Scope scope(limit);
        debug::write("the same\n"); // a new outage says it again
    }
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{"the same\n", "the same\n", "the same\n", "noted\n", "the same\n"}));
}

} // namespace
