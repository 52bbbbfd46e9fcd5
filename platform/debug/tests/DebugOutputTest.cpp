// The debug channel: lines pass byte for byte, with their priority, to the sink
// that is installed, and a sink comes back as it was given; without one they
// reach the system log at their level, under the program's name and pid.

#include "platform/debug/DebugOutput.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The lines as the system log's socket receives them, in a private /dev of
// this test's own: the test program runs itself again under `unshare -rm`
// with a tmpfs on /dev, where it serves /dev/log.
TEST(DebugOutput, theSystemLogReceivesEachLineWithItsLevelTheProgramsNameAndItsPid)
{
    if (std::getenv("DEBUG_TEST_PRIVATE_DEV")) {
        const int log = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(log, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, "/dev/log");
        ASSERT_EQ(::bind(log, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
        const timeval wait{5, 0};
        ::setsockopt(log, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

        debug::write("Log started: /srv/logs/x.wav (drive D:)\n", debug::Priority::Info);
        debug::write("Audio could not be written\n", debug::Priority::Warning);
        debug::write("why\n");
        const std::string process = "platform_debug_tests[" + std::to_string(::getpid()) + "]: ";
        const struct {
            const char* level; // LOG_USER with the line's level
            const char* text;
        } expected[] = {{"<14>", "Log started: /srv/logs/x.wav (drive D:)\n"},
                        {"<12>", "Audio could not be written\n"},
                        {"<15>", "why\n"}};
        for (const auto& line : expected) {
            char received[1024];
            const ssize_t got = ::recv(log, received, sizeof received, 0);
            ASSERT_GT(got, 0) << "no line reached the system log: " << std::strerror(errno);
            const std::string datagram(received, static_cast<std::size_t>(got));
            EXPECT_EQ(datagram.rfind(line.level, 0), 0u) << datagram;
            EXPECT_NE(datagram.find(process + line.text), std::string::npos) << datagram;
        }
        ::close(log);
        return;
    }
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("DEBUG_TEST_PRIVATE_DEV", "1", 1);
        ::unsetenv("VELDORAN_DEBUG_FILE"); // the lines go to the system log
        const char* script = "mount -t tmpfs tmpfs /dev || exit 77\n"
                             "exec \"$0\" --gtest_filter=DebugOutput."
                             "theSystemLogReceivesEachLineWithItsLevelTheProgramsNameAndItsPid\n";
        // A system that gives no user namespaces skips the test, not fails it.
        const char* outer = "unshare -rm true 2>/dev/null || exit 77\nexec unshare -rm sh -c \"$1\" \"$2\"\n";
        ::execlp("sh", "sh", "-c", outer, "sh", script, self, static_cast<char*>(nullptr));
        ::_exit(77);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no private mount namespace here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run with its own /dev/log failed";
}

} // namespace
