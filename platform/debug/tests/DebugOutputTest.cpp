// The debug channel: lines pass byte for byte, with their priority, to the sink
// that is installed, and a sink comes back as it was given; without one they
// reach the system log at their level, under the program's name and pid.

#include "platform/debug/DebugOutput.h"
#include "platform/debug/tests/PrivateLogSockets.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

TEST(DebugOutput, aCaptureKeepsEveryLineAndTellsTheWarnings)
{
    debug::ScopedCapture capture;
    debug::write("plain\n");
    debug::write("stop the line\n", debug::Priority::Warning);
    debug::write("explicit\n", debug::Priority::Debug);
    // lines() keeps the order of writing across priorities, and the warning stands in both lists:
    // warnings() is a selection, not a separate store.
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"plain\n", "stop the line\n", "explicit\n"}));
    EXPECT_EQ(capture.warnings(), std::vector<std::string>{"stop the line\n"});
    capture.clear();
    EXPECT_TRUE(capture.lines().empty() && capture.warnings().empty());
}

TEST(DebugOutput, aPlainSinkSeesEveryPriorityAndIsHandedBackAsItWasGiven)
{
    std::vector<std::string> seen;
    // The lambda has a name so that its type can be asked for at the end, through decltype.
    const auto lambda = [&](std::string_view line) { seen.emplace_back(line); };
    const debug::Sink before = debug::setDebugSink(lambda);
    debug::write("one\n");
    debug::write("two\n", debug::Priority::Warning);
    EXPECT_EQ(seen, (std::vector<std::string>{"one\n", "two\n"}));
    {
        debug::ScopedCapture capture; // over the plain sink, which it restores after
        debug::write("captured\n", debug::Priority::Warning);
        EXPECT_EQ(capture.warnings(), std::vector<std::string>{"captured\n"});
    }
    debug::write("three\n");
    EXPECT_EQ(seen, (std::vector<std::string>{"one\n", "two\n", "three\n"}));
    // Installing a sink hands back the one it replaces, which by now has been displaced by the
    // capture and put back once. target() gives null unless the std::function holds exactly this
    // lambda type, so a sink returned inside an adapter would fail here even though it still
    // passed lines on.
    const debug::Sink back = debug::setDebugSink(before);
    ASSERT_TRUE(back);
    EXPECT_NE(back.target<decltype(lambda)>(), nullptr) << "not the sink that was given";
}

TEST(DebugOutput, aPrioritySinkLearnsEachLinesPriority)
{
    std::vector<std::pair<std::string, debug::Priority>> seen;
    const debug::PrioritySink before = debug::setDebugPrioritySink(
        [&](std::string_view line, debug::Priority priority) { seen.emplace_back(std::string(line), priority); });
    debug::write("a\n");
    debug::write("b\n", debug::Priority::Warning);
    debug::write("c\n", debug::Priority::Info);
    // The sink refers to the local vector, so it is taken out before the first ASSERT, which
    // returns from the test when it fails and would leave later lines writing to a dead object.
    debug::setDebugPrioritySink(before);
    ASSERT_EQ(seen.size(), 3u);
    // The first line was written without a priority, and Debug is what the sink is told.
    EXPECT_EQ(seen[0].second, debug::Priority::Debug);
    EXPECT_EQ(seen[1].second, debug::Priority::Warning);
    EXPECT_EQ(seen[2].second, debug::Priority::Info);
}

TEST(DebugOutput, aCaptureSortsTheLinesByPriority)
{
    debug::ScopedCapture capture;
    debug::write("started\n", debug::Priority::Info);
    debug::write("why\n");
    debug::write("lost\n", debug::Priority::Warning);
    debug::write("finished\n", debug::Priority::Info);
    // Within one priority the lines keep their order, though others were written between them.
    EXPECT_EQ(capture.linesAt(debug::Priority::Info), (std::vector<std::string>{"started\n", "finished\n"}));
    EXPECT_EQ(capture.linesAt(debug::Priority::Debug), std::vector<std::string>{"why\n"});
    EXPECT_EQ(capture.warnings(), std::vector<std::string>{"lost\n"});
}

// The lines as the system log's socket receives them, in a private /dev of
// this test's own (PrivateLogSockets.h), where it serves /dev/log.
TEST(DebugOutput, theSystemLogReceivesEachLineWithItsLevelTheProgramsNameAndItsPid)
{
    // The body runs in the inner process only. The outer one falls through to the last statement,
    // which starts that process and takes over its result.
    if (debugtest::insidePrivateLogSockets()) {
        // Bound before the first write, so that the datagrams queue here until they are read
        // below.
        const int log = debugtest::bindDatagramSocket("/dev/log");
        ASSERT_GE(log, 0);

        debug::write("Log started: /srv/logs/x.wav (drive D:)\n", debug::Priority::Info);
        debug::write("Audio could not be written\n", debug::Priority::Warning);
        debug::write("why\n");
        // The pid is the inner run's own, taken in the process that writes the lines.
        const std::string process = "platform_debug_tests[" + std::to_string(::getpid()) + "]: ";
        // The number in angle brackets is the facility times 8 plus the level. LOG_USER is 1, so
        // Info (6) gives 8 + 6 = 14, Warning (4) gives 12 and Debug (7) gives 15.
        const struct {
            const char* level; // LOG_USER with the line's level
            const char* text;
        } expected[] = {{"<14>", "Log started: /srv/logs/x.wav (drive D:)\n"},
                        {"<12>", "Audio could not be written\n"},
                        {"<15>", "why\n"}};
        for (const auto& line : expected) {
            const std::string datagram = debugtest::receiveDatagram(log);
            ASSERT_FALSE(datagram.empty()) << "no line reached the system log: " << std::strerror(errno);
            // rfind from position 0 can match only at the start, so the level must open the
            // datagram. Name, pid and text are searched for anywhere after it, because the system
            // log's format puts a time between them.
            EXPECT_EQ(datagram.rfind(line.level, 0), 0u) << datagram;
            EXPECT_NE(datagram.find(process + line.text), std::string::npos) << datagram;
        }
        ::close(log);
        return;
    }
    // The string becomes the inner run's test filter, so it must match this test's suite and name
    // to the letter and change with them.
    debugtest::runWithPrivateLogSockets("DebugOutput.theSystemLogReceivesEachLineWithItsLevelTheProgramsNameAndItsPid");
}

} // namespace
