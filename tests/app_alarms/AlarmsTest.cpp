// The real program raises its alarms by itself and clears them, where a
// monitor watches: the status property Alarms (and its PropertiesChanged
// signals) on the session bus, one line per change in the debug file, the
// alarm command and the webhook. A tone that stops and comes back through the
// private sound server (silence), and recording that ends without a request
// (stopped: a log folder removed, a full small drive, a capture device that
// does not open).

#include "tests/support/running/SmallDrive.h"
#include "tests/app_alarms/AlarmWatch.h"
#include "tests/support/http/HttpReceiver.h"

#include <QElapsedTimer>
#include <QProcess>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <unistd.h>

namespace {

using namespace alarmtest;
using apptest::RunningProgram;

class Alarms : public AlarmProgramTest {};

// A tone (-20 dBFS) played into a null sink of the test's own, the program
// recording the sink's monitor; the player stopped (the monitor then gives
// digital silence) and started again. With Seconds=3, silence is raised once
// within 3 + 4 s of the tone's end and cleared once within 4 s of its return
// (the slack is the sound server's latency on a loaded machine, not the
// program's; never before 3 - 0.5 s):
// on the bus, in the debug file, to the alarm command (its arguments and
// environment) and to the webhook's receiver, each once and in order.
TEST_F(Alarms, silenceIsRaisedOnceWhenTheToneStopsAndClearedOnceWhenItComesBack)
{
    apptest::ToneInput tone(path("."), 120);
    ASSERT_EQ(tone.problem(), "");
    // The playback first: an idle monitor starts late.
    ASSERT_TRUE(tone.play());

    RunningProgram program(path("home"), path("c"));
    tone.captureInto(program);
    const fs::path script = path("alarm-command");
    const fs::path record = path("alarm-command.txt");
    writeRecordingCommand(script, record);
    testsupport::HttpReceiver receiver;
    ASSERT_TRUE(receiver.listening()) << receiver.problem();
    program.writeSettings("[RecordProperties]\nSamples=3\nBits=1\nChannels=1\n"
                          "[Alarms]\nLevel=-40\nSeconds=3\nMinHours=0\nCommand=" + script.string() +
                          "\nUrl=" + receiver.url() + "\n");
    AlarmWatch alarms(program);
    ASSERT_TRUE(alarms.listening());
    ASSERT_EQ(program.start(), "");
    ASSERT_TRUE(alarms.waitUntil([&] { return program.status().value("Peak").toDouble() > -30.0; }, 10000))
        << "the tone does not reach the log:\n" << program.debugText();
    alarms.waitUntil([] { return false; }, 4000); // longer than Seconds with the tone on
    EXPECT_EQ(alarms.announced("silence"), std::vector<std::string>{});

    QElapsedTimer since;
    tone.stop();
    since.start();
    ASSERT_TRUE(alarms.waitUntil([&] { return alarms.raisedNow("silence"); }, 3000 + 8000)) << program.debugText();
    const double raisedAfter = double(since.elapsed()) / 1000;
    std::printf("silence raised %.2f s after the tone stopped (Seconds=3)\n", raisedAfter);
    EXPECT_LE(raisedAfter, 3.0 + 4.0);
    EXPECT_GE(raisedAfter, 3.0 - 0.5);
    alarms.waitUntil([] { return false; }, 2000); // raised stays raised, and is not said again
    // What an operator's check prints meanwhile.
    QProcess dde;
    dde.setProcessEnvironment(program.environment());
    dde.start(VELDORAN_DDE, {"--status"});
    ASSERT_TRUE(dde.waitForFinished(10000));
    EXPECT_NE(dde.readAllStandardOutput().toStdString().find("\nAlarms=silence\n"), std::string::npos);

    ASSERT_TRUE(tone.play());
    since.restart();
    ASSERT_TRUE(alarms.waitUntil([&] { return !alarms.raisedNow("silence"); }, 8000)) << program.debugText();
    const double clearedAfter = double(since.elapsed()) / 1000;
    std::printf("silence cleared %.2f s after the tone came back\n", clearedAfter);
    EXPECT_LE(clearedAfter, 4.0);
    alarms.waitUntil([] { return false; }, 1500);

    EXPECT_EQ(alarms.announced("silence"), (std::vector<std::string>{"raised", "cleared"}));
    const auto raised = alarms.lines("silence", "raised");
    ASSERT_EQ(raised.size(), 1u) << program.debugText();
    EXPECT_NE(raised[0].find("-40.0 dBFS"), std::string::npos) << raised[0];
    EXPECT_NE(raised[0].find("drive C:"), std::string::npos) << raised[0];
    EXPECT_EQ(alarms.lines("silence", "cleared").size(), 1u) << program.debugText();
    EXPECT_TRUE(program.logGrows(3000));

    // The command ran once for each change, in order, with its figures.
    // (A monitor that starts late may have raised and cleared `stopped` at
    // the start, its input silent for its first seconds: only the silence
    // alarm's runs count here.)
    const auto silenceRuns = [&] {
        auto runs = commandRuns(record);
        std::erase_if(runs, [](const std::vector<std::string>& run) { return !holds(run, "VELDORAN_ALARM=silence"); });
        return runs;
    };
    ASSERT_TRUE(alarms.waitUntil([&] { return silenceRuns().size() >= 2; }, 5000)) << program.debugText();
    const auto runs = silenceRuns();
    ASSERT_EQ(runs.size(), 2u) << program.debugText();
    const char* const states[] = {"raised", "cleared"};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(states[i]);
        const std::vector<std::string>& run = runs[i];
        EXPECT_EQ(run[0].rfind("args " + std::string(states[i]) + "|silence|the input ", 0), 0u) << run[0];
        const std::vector<std::string> variables = {
            "VELDORAN_ALARM=silence", "VELDORAN_STATE=" + std::string(states[i]), "VELDORAN_DRIVE=C:",
            "VELDORAN_LOG=" + program.logFolder().string() + "/", "VELDORAN_TEXT=the input ", "VELDORAN_PEAK_DBFS=",
            "VELDORAN_SILENT_SECONDS=", "VELDORAN_FRAMES_LOST=0", "VELDORAN_SECONDS_AVAILABLE=", "VELDORAN_TIME=20",
            "VELDORAN_SEQUENCE="};
        for (const std::string& variable : variables)
            EXPECT_TRUE(holds(run, variable)) << variable << "\n" << testing::PrintToString(run);
    }

    // The webhook: one POST a change, in order, each as JSON with its state.
    ASSERT_TRUE(alarms.waitUntil([&] { return receiver.requestCount() >= commandRuns(record).size(); }, 5000));
    program.pause(1000);
    auto posts = receiver.requests();
    EXPECT_EQ(posts.size(), commandRuns(record).size()); // every change, to both channels
    std::erase_if(posts, [](const testsupport::ReceivedRequest& post) {
        return post.body.find("\"alarm\":\"silence\"") == std::string::npos;
    });
    ASSERT_EQ(posts.size(), 2u);
    std::vector<int> sequences;
    for (std::size_t i = 0; i < posts.size(); ++i) {
        SCOPED_TRACE(states[i]);
        EXPECT_EQ(posts[i].method, "POST");
        EXPECT_NE(posts[i].header("Content-Type").find("application/json"), std::string::npos);
        EXPECT_NE(posts[i].body.find("\"alarm\":\"silence\""), std::string::npos) << posts[i].body;
        EXPECT_NE(posts[i].body.find("\"state\":\"" + std::string(states[i]) + "\""), std::string::npos)
            << posts[i].body;
        EXPECT_NE(posts[i].body.find("\"drive\":\"C:\""), std::string::npos) << posts[i].body;
        sequences.push_back(std::atoi(posts[i].body.c_str() + posts[i].body.find("\"sequence\":") + 11));
    }
    EXPECT_LT(sequences[0], sequences[1]);
    tone.stop();
    EXPECT_TRUE(program.terminate());
}

// Recording ends without anybody asking: `stopped` is raised within a few
// seconds, with the outage's or the interruption's reason, and cleared once
// a log records again (or the operator's stop says recording is not wanted).
struct StoppedCase {
    const char* name;
    bool smallDrive;   // the program's C: is a 12 MiB file system of its own
    const char* ini;   // Veldoran.ini
    bool deadServer;   // the sound server's address leads nowhere: the capture device does not open
    // Before the program starts; after its first log records (nothing when
    // the cause is there from the start).
    std::function<void(const fs::path& drive)> before;
    std::function<void(RunningProgram&, const fs::path& drive)> cause;
    std::function<void(RunningProgram&, const fs::path& drive)> heal;
    const char* why;   // in the raised line
};

void PrintTo(const StoppedCase& c, std::ostream* os)
{
    *os << c.name;
}

class StoppedAlarm : public AlarmProgramTest, public ::testing::WithParamInterface<StoppedCase> {};

TEST_P(StoppedAlarm, isRaisedWhenRecordingEndsUnaskedAndClearedWhenItIsBack)
{
    const StoppedCase& c = GetParam();
    std::optional<std::string> mount;
    if (c.smallDrive) {
        mount = smalldrive::mountForThisTest({.mebibytes = 12, .readOnly = false, .records = true});
        if (!mount)
            return; // the test ran inside its own mount namespace
    }
    const fs::path drive = mount ? fs::path(*mount) : path("c");
    RunningProgram program(path("home"), drive);
    program.writeSettings(c.ini);
    if (c.deadServer) {
        program.environment().insert("PULSE_SERVER", QString::fromStdString("unix:" + path("nobody/native").string()));
        program.environment().remove("PULSE_RUNTIME_PATH");
    }
    if (c.before)
        c.before(drive);
    AlarmWatch alarms(program);
    ASSERT_TRUE(alarms.listening());
    ASSERT_EQ(program.start(), "");
    QElapsedTimer since;
    if (c.cause) {
        ASSERT_TRUE(alarms.waitUntil([&] { return program.recordingLogs().size() == 1; }, 10000))
            << program.debugText();
        alarms.waitUntil([] { return false; }, 1500);
        EXPECT_FALSE(alarms.raisedNow("stopped"));
        c.cause(program, drive);
    }
    since.start();
    ASSERT_TRUE(alarms.waitUntil([&] { return !alarms.lines("stopped", "raised").empty(); }, 30000))
        << program.debugText();
    std::printf("stopped raised %.2f s after its cause\n", double(since.elapsed()) / 1000);
    const auto raised = alarms.lines("stopped", "raised");
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_NE(raised[0].find(c.why), std::string::npos) << raised[0];

    if (c.heal)
        c.heal(program, drive);
    ASSERT_TRUE(alarms.waitUntil([&] { return !alarms.lines("stopped", "cleared").empty(); }, 15000))
        << program.debugText();
    alarms.waitUntil([] { return false; }, 1500);
    EXPECT_EQ(alarms.announced("stopped"), (std::vector<std::string>{"raised", "cleared"})) << program.debugText();
    EXPECT_FALSE(alarms.raisedNow("stopped"));
    EXPECT_EQ(alarms.lines("stopped", "raised").size(), 1u) << program.debugText();
    EXPECT_EQ(alarms.lines("stopped", "cleared").size(), 1u) << program.debugText();
    // What the program did besides is the same as without alarms: one line
    // for the outage and one for its end, no line repeated.
    EXPECT_EQ(program.repeatedDebugLines(), std::vector<std::string>{}) << program.debugText();
    EXPECT_TRUE(program.terminate());
}

const StoppedCase kStoppedCases[] = {
    // The next log starts at once in the folder made anew, by itself.
    {"logFolderRemoved", false, "[Alarms]\nMinHours=0\n", false, nullptr,
     [](RunningProgram& p, const fs::path&) {
         ASSERT_TRUE(ran("rm", {"-rf", QString::fromStdString(p.logFolder().string())}));
     },
     nullptr, "removed from its folder"},
    // Another program has taken all but 256 KiB of the drive, and the reserve
    // is 10 MB: "NO MORE SPACE" at the start. Deleting the filler brings the
    // room back, and recording begins by itself.
    {"fullDriveWithAutoDeleteOff", true,
     "[RecordProperties]\nSamples=3\nBits=1\nChannels=1\n[Limits]\nReserve=10\nAutoDelete=0\n"
     "[Alarms]\nMinHours=0\n",
     false,
     [](const fs::path& drive) {
         const std::uint64_t left = 256 * 1024;
         ASSERT_TRUE(ran("fallocate", {"-l", QString::number(smalldrive::freeBytes(drive.string()) - left),
                                       QString::fromStdString((drive / "filler").string())}));
     },
     nullptr, [](RunningProgram&, const fs::path& drive) { fs::remove(drive / "filler"); },
     "no selected drive has room"},
    // The operator's stop ends the outage: recording is no longer wanted.
    {"captureDeviceDoesNotOpen", false, "[Alarms]\nMinHours=0\n", true, nullptr, nullptr,
     [](RunningProgram& p, const fs::path&) { EXPECT_TRUE(p.execute("STOPRECORD")); },
     "The input device could not be opened"},
};

INSTANTIATE_TEST_SUITE_P(, StoppedAlarm, ::testing::ValuesIn(kStoppedCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
