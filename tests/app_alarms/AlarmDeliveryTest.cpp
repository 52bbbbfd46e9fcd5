// The alarms' changes reach a webhook's receiver that is down for a while,
// each once and in order, and a receiver or a command that hangs never holds
// recording up.

#include "tests/app_alarms/AlarmWatch.h"
#include "tests/support/http/HttpReceiver.h"

#include <QElapsedTimer>

#include <cstdio>
#include <fstream>

namespace {

using namespace alarmtest;
using apptest::RunningProgram;

class AlarmWebhook : public AlarmProgramTest {};

// A receiver that is down for the program's first 20 s: the changes made
// meanwhile (silence at the start, a log folder removed twice) all arrive once
// it is up, each once and in the order they were made, and so does the next.
TEST_F(AlarmWebhook, aReceiverDownForAWhileGetsEveryChangeOnceInOrder)
{
    testsupport::HttpReceiver receiver(testsupport::HttpReceiver::Start::Later);
    RunningProgram program(path("home"), path("c"));
    program.writeSettings("[Alarms]\nSeconds=1\nMinHours=0\nUrl=" + receiver.url() + "\n");
    QElapsedTimer since;
    ASSERT_EQ(program.start(), "");
    since.start();
    ASSERT_TRUE(program.waitUntil([&] { return program.recordingLogs().size() == 1; }, 10000)) << program.debugText();
    for (std::size_t removal = 0; removal < 2; ++removal) {
        program.pause(2500);
        ASSERT_TRUE(ran("rm", {"-rf", QString::fromStdString(program.logFolder().string())}));
        ASSERT_TRUE(program.waitUntil([&] { return changesSaid(program).size() >= 1 + 2 * (removal + 1); }, 5000))
            << program.debugText();
    }
    EXPECT_EQ(receiver.requestCount(), 0u);
    program.pause(static_cast<int>(std::max<qint64>(0, 20000 - since.elapsed())));
    ASSERT_TRUE(receiver.start()) << receiver.problem();

    const std::vector<std::string> said = changesSaid(program);
    ASSERT_EQ(said, (std::vector<std::string>{"silence raised", "stopped raised", "stopped cleared", "stopped raised",
                                               "stopped cleared"}))
        << program.debugText();
    // The sender's pauses double from a second while the receiver is down.
    ASSERT_TRUE(program.waitUntil([&] { return receiver.requestCount() >= said.size(); }, 45000))
        << program.debugText();
    std::printf("the changes of the first 20 s arrived %.1f s after the receiver came up\n",
                double(since.elapsed() - 20000) / 1000);
    ASSERT_TRUE(ran("rm", {"-rf", QString::fromStdString(program.logFolder().string())}));
    ASSERT_TRUE(program.waitUntil([&] { return receiver.requestCount() >= said.size() + 2; }, 10000))
        << program.debugText();
    program.pause(1000);

    std::vector<std::string> received;
    std::vector<long> sequences;
    for (const testsupport::ReceivedRequest& post : receiver.requests()) {
        received.push_back(changeOf(post.body));
        sequences.push_back(sequenceOf(post.body));
    }
    EXPECT_EQ(received, changesSaid(program));
    for (std::size_t i = 1; i < sequences.size(); ++i)
        EXPECT_EQ(sequences[i], sequences[i - 1] + 1) << testing::PrintToString(sequences);
    EXPECT_TRUE(program.logGrows(3000));
    EXPECT_TRUE(program.terminate());
}

// A receiver that takes each POST and never answers, and a command that
// never ends: neither holds recording up. A removed log folder is followed
// by a new log as fast as without them, and the log that runs then is as long
// as its name says and the audio in it, to the second.
TEST_F(AlarmWebhook, aHangingReceiverAndCommandDoNotHoldRecordingUp)
{
    testsupport::HttpReceiver receiver;
    ASSERT_TRUE(receiver.listening()) << receiver.problem();
    receiver.setAnswer(testsupport::HttpReceiver::Answer::Hang);
    const fs::path script = path("hanging-command");
    std::ofstream(script) << "#!/bin/sh\nexec sleep 600\n";
    fs::permissions(script, fs::perms::owner_all);
    RunningProgram program(path("home"), path("c"));
    // 8000 Hz, 8 bits, mono: 8000 bytes a second.
    program.writeSettings("[Alarms]\nSeconds=1\nMinHours=0\nCommand=" + script.string() + "\nUrl=" + receiver.url() +
                          "\n");
    ASSERT_EQ(program.start(), "");
    ASSERT_TRUE(program.waitUntil([&] { return receiver.requestCount() >= 1; }, 10000)) << program.debugText();

    QElapsedTimer since;
    ASSERT_TRUE(ran("rm", {"-rf", QString::fromStdString(program.logFolder().string())}));
    since.start();
    ASSERT_TRUE(program.waitUntil([&] { return program.recordingLogs().size() == 1; }, 8000)) << program.debugText();
    std::printf("a new log was recorded %.2f s after the folder went, the receiver and the command hanging\n",
                double(since.elapsed()) / 1000);
    EXPECT_LE(since.elapsed(), 5000); // far below the receiver's 10 s and the command's 30 s
    const std::string log = program.recordingLogs().at(0);
    program.pause(6000);
    EXPECT_EQ(program.status().value("Recording"), true); // the bus answers too
    EXPECT_TRUE(program.terminate());

    const std::vector<std::string> logs = program.logs();
    ASSERT_EQ(logs.size(), 1u) << testing::PrintToString(logs);
    const std::int64_t named = apptest::namedLength(logs[0]);
    const double audio = double(fs::file_size(program.logFolder() / logs[0]) - 44) / 8000;
    std::printf("the log is named %lld s long and holds %.2f s of audio\n", static_cast<long long>(named), audio);
    EXPECT_EQ(logs[0].substr(0, 13), log.substr(0, 13));
    EXPECT_NEAR(double(named), audio, 1.5);
    EXPECT_NEAR(audio, double(since.elapsed()) / 1000, 2.5);
    EXPECT_GE(receiver.requestCount(), 1u);
}

} // namespace
