// The real program under a burst of start and stop commands from several
// programs at once, as schedulers and scripts send them: whatever the order
// they come in, every log is named by when it really started (never a second
// or more ahead of it), no name ends before it starts, no two logs overlap,
// and the program still answers and records afterwards.

#include "tests/support/running/RunningProgram.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using apptest::RunningProgram;

TEST(CommandBurst, aThousandStartsAndStopsFromFourClientsLeaveTrueNamesAndARecorder)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no private sound server: run the tests through scripts/test.sh";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    RunningProgram program(root / "home", root / "c");
    ASSERT_EQ(program.start({}), "");

    // Four clients, each on a connection of its own (as four veldoran-dde
    // runs are), each sending its 250 commands as fast as they are answered.
    constexpr int kClients = 4;
    constexpr int kEach = 250;
    std::vector<QDBusConnection> connections;
    for (int c = 0; c < kClients; ++c)
        connections.push_back(program.bus().connect());
    std::atomic<int> delivered{0};
    const std::int64_t burstStart = QDateTime::currentMSecsSinceEpoch();
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            for (int k = 0; k < kEach; ++k) {
                QDBusMessage call = QDBusMessage::createMethodCall("org.veldoran.VELDORAN", "/VELDORAN",
                                                                   "org.veldoran.Dde", "Execute");
                call << QString((k + c) % 2 == 0 ? "STARTRECORD" : "STOPRECORD");
                if (connections[c].call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage)
                    ++delivered;
            }
        });
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(delivered.load(), kClients * kEach);

    // A last stop, answered once every command before it has been taken up:
    // no log may start after it, and none may be named later than it.
    ASSERT_TRUE(program.execute("STOPRECORD"));
    const std::int64_t burstEndMs = QDateTime::currentMSecsSinceEpoch();
    const std::int64_t burstEnd = burstEndMs / 1000;
    ASSERT_TRUE(program.waitUntil([&] { return program.status().value("Recording") == false; }, 10000));
    program.pause(1500); // a start that waited for its second would have begun by now
    EXPECT_EQ(program.recordingLogs(), std::vector<std::string>{});

    const std::vector<std::string> names = program.logs();
    ASSERT_FALSE(names.empty());
    std::printf("%zu logs from %d commands sent over %.2f s\n", names.size(), kClients * kEach,
                double(burstEndMs - burstStart) / 1000);
    std::int64_t previousEnd = -1;
    std::string previous;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::int64_t start = apptest::stampSeconds(name);
        const std::int64_t length = apptest::namedLength(name);
        ASSERT_GE(start, 0);
        ASSERT_GE(length, 0) << "not a finished log's name";
        // A name that ended before its start reads as a log of most of a day.
        EXPECT_LE(length, 60);
        EXPECT_LE(start, burstEnd + 1);
        if (const std::int64_t born = apptest::birthSeconds(program.logFolder() / name); born >= 0) {
            EXPECT_LE(start, born + 1) << "named ahead of its file's creation at " << born;
        }
        // Sorted by name is sorted by start: each begins where the last ended or later.
        EXPECT_GE(start, previousEnd) << "overlaps " << previous;
        previousEnd = start + length;
        previous = name;
    }

    ASSERT_TRUE(program.execute("STARTRECORD"));
    EXPECT_TRUE(program.waitUntil([&] { return program.status().value("Recording") == true; }, 5000));
    EXPECT_TRUE(program.logGrows(3000));
    EXPECT_TRUE(program.terminate());
}

} // namespace
