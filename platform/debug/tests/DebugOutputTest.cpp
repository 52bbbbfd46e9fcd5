// The debug channel: lines pass byte for byte, with their priority, to the sink
// that is installed, and a sink comes back as it was given.

#include "platform/debug/DebugOutput.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <syslog.h>
#include <vector>

namespace {

TEST(DebugOutput, aCaptureKeepsEveryLineAndTellsTheWarnings)
{
    debug::ScopedCapture capture;
    debug::write("plain\n");
    debug::write("stop the line\n", debug::Priority::Warning);
    debug::write("explicit\n", debug::Priority::Debug);
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"plain\n", "stop the line\n", "explicit\n"}));
    EXPECT_EQ(capture.warnings(), std::vector<std::string>{"stop the line\n"});
    capture.clear();
    EXPECT_TRUE(capture.lines().empty() && capture.warnings().empty());
}

TEST(DebugOutput, aPlainSinkSeesEveryPriorityAndIsHandedBackAsItWasGiven)
{
    std::vector<std::string> seen;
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
    debug::setDebugPrioritySink(before);
    ASSERT_EQ(seen.size(), 3u);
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
    EXPECT_EQ(capture.linesAt(debug::Priority::Info), (std::vector<std::string>{"started\n", "finished\n"}));
    EXPECT_EQ(capture.linesAt(debug::Priority::Debug), std::vector<std::string>{"why\n"});
    EXPECT_EQ(capture.warnings(), std::vector<std::string>{"lost\n"});
}

TEST(DebugOutput, eachPriorityHasItsOwnSystemLogLevel)
{
    const struct {
        const char* name;
        debug::Priority priority;
        int level;
    } cases[] = {
        {"debug", debug::Priority::Debug, LOG_DEBUG},
        {"info", debug::Priority::Info, LOG_INFO},
        {"warning", debug::Priority::Warning, LOG_WARNING},
    };
    for (const auto& c : cases)
        EXPECT_EQ(debug::systemLogLevel(c.priority), c.level) << c.name;
}

TEST(DebugOutput, systemLogLinesCarryTheProcessNameAndItsPid)
{
    const debug::SystemLogIdentity identity = debug::systemLogIdentity();
    ASSERT_NE(identity.ident, nullptr);
    EXPECT_STREQ(identity.ident, program_invocation_short_name);
    EXPECT_STREQ(identity.ident, "platform_debug_tests");
    EXPECT_NE(identity.options & LOG_PID, 0) << "lines without the pid";
    EXPECT_EQ(identity.facility, LOG_USER);
}

} // namespace
