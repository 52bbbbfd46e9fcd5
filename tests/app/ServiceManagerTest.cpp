// The real program started as its service manager starts it: with a
// notification socket (NOTIFY_SOCKET, here the test's own) and a watchdog of
// two seconds (WATCHDOG_USEC, no WATCHDOG_PID: the program's own). It says
// when its start-up is over, what it records, that it still runs, and that it
// stops, each as the manager reads it.

#include "tests/support/running/RunningProgram.h"
#include "tests/support/NotifySocket.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using apptest::RunningProgram;

TEST(ServiceManager, theProgramSaysItIsReadyWhatItRecordsThatItRunsAndThatItStops)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no private sound server: run the tests through scripts/test.sh";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    testsupport::NotifySocket manager;
    RunningProgram program(root, root / "c");
    program.environment().insert("NOTIFY_SOCKET", QString::fromStdString(manager.path()));
    program.environment().insert("WATCHDOG_USEC", "2000000");
    program.environment().remove("WATCHDOG_PID");
    ASSERT_EQ(program.start({"--record"}), "");

    // The messages but the pings, in order; the pings counted.
    std::vector<std::string> messages;
    int pings = 0;
    const auto collect = [&] {
        for (std::string& message : manager.take()) {
            if (message == "WATCHDOG=1")
                ++pings;
            else
                messages.push_back(std::move(message));
        }
    };
    const auto sent = [&](const std::string& message) {
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    };
    ASSERT_TRUE(program.waitUntil([&] { return !program.recordingLogs().empty(); }, 15000)) << program.output();
    const std::string recording = "STATUS=Recording to C: " + program.recordingLogs().front();
    EXPECT_TRUE(program.waitUntil([&] { collect(); return sent(recording); }, 15000))
        << "no \"" << recording << "\" among " << ::testing::PrintToString(messages);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "READY=1");

    // At half the interval, one a second: a few of them come in a generous while.
    const int before = pings;
    EXPECT_TRUE(program.waitUntil([&] { collect(); return pings >= before + 3; }, 15000))
        << pings - before << " pings in 15 s";

    ASSERT_TRUE(program.terminate()) << program.output();
    collect();
    EXPECT_EQ(messages.back(), "STOPPING=1") << ::testing::PrintToString(messages);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "READY=1"), 1);
    EXPECT_EQ(std::adjacent_find(messages.begin(), messages.end()), messages.end())
        << "a status line sent twice in a row: " << ::testing::PrintToString(messages);
}

} // namespace
