// The real program raises its alarms by itself and clears them, where a
// monitor watches: the status property Alarms (and its PropertiesChanged
// signals) on the session bus, and one line per change in the debug file.
// A tone that stops and comes back through the private sound server (silence),
// recording that ends without a request (stopped: a log folder removed, a full
// small drive, a capture device that does not open), and [Alarms] values that
// are refused while recording goes on.

#include "tests/app/RunningProgram.h"
#include "tests/app/SmallDrive.h"
#include "tests/support/bus/StatusOnTheBus.h"
#include "tests/support/http/HttpReceiver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using apptest::RunningProgram;

// A short command's standard output; nothing when it failed.
std::optional<QString> run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// What a monitor sees of the alarms: the values of Alarms announced on the
// bus, in order, and the alarms' lines in the debug file.
class AlarmWatch {
public:
    explicit AlarmWatch(RunningProgram& program) : program_(program), signals_(program.bus().connect()) {}
    bool listening() const { return signals_.listening(); }

    // Waits (the signals arriving meanwhile) until `done`; false at the deadline.
    bool waitUntil(const std::function<bool()>& done, int timeoutMs)
    {
        return program_.waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return done();
            },
            timeoutMs);
    }
    // The alarm's name was announced among Alarms, then announced gone:
    // "raised" and "cleared" for each change, in order.
    std::vector<std::string> announced(const std::string& alarm)
    {
        QCoreApplication::processEvents();
        std::vector<std::string> changes;
        bool raised = false;
        for (const QVariant& value : signals_.valuesOf("Alarms")) {
            const bool now = value.toStringList().contains(QString::fromStdString(alarm));
            if (now != raised)
                changes.push_back(now ? "raised" : "cleared");
            raised = now;
        }
        return changes;
    }
    bool raisedNow(const std::string& alarm)
    {
        return program_.status().value("Alarms").toStringList().contains(QString::fromStdString(alarm));
    }
    // The debug file's lines of the alarm's changes: "Alarm silence raised: ...".
    std::vector<std::string> lines(const std::string& alarm, const char* state) const
    {
        return program_.debugLines("Alarm " + alarm + " " + state + ":");
    }

private:
    RunningProgram& program_;
    StatusSignals signals_;
};

// An alarm command of the test's own: a script that appends its arguments and
// the VELDORAN_ variables of its environment to `record`, one block a run.
void writeRecordingCommand(const fs::path& script, const fs::path& record)
{
    std::ofstream(script) << "#!/bin/sh\n"
                          << "{ printf 'args %s|%s|%s\\n' \"$1\" \"$2\" \"$3\"; env | grep '^VELDORAN_' | sort; "
                          << "echo end; } >> '" << record.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
}

// The runs a recording command made: each its lines, "args ..." first.
std::vector<std::vector<std::string>> commandRuns(const fs::path& record)
{
    std::vector<std::vector<std::string>> runs(1);
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) {
        if (line == "end")
            runs.emplace_back();
        else
            runs.back().push_back(line);
    }
    runs.pop_back();
    return runs;
}

bool holds(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            return true;
    return false;
}

class Alarms : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "no private sound server: run the tests through scripts/test.sh";
        ASSERT_TRUE(dir_.isValid());
    }
    fs::path path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }

    QTemporaryDir dir_;
};

// A tone (-20 dBFS) played into a null sink of the test's own, the program
// recording the sink's monitor; the player stopped (the monitor then gives
// digital silence) and started again. With Seconds=3, silence is raised once
// within 3 + 2 s of the tone's end and cleared once within 2 s of its return:
// on the bus, in the debug file, to the alarm command (its arguments and
// environment) and to the webhook's receiver, each once and in order.
TEST_F(Alarms, silenceIsRaisedOnceWhenTheToneStopsAndClearedOnceWhenItComesBack)
{
    const std::string sink = "veldoran_alarms_" + std::to_string(::getpid());
    const QString module = run("pactl", {"load-module", "module-null-sink", QString::fromStdString("sink_name=" + sink),
                                         "rate=44100", "channels=2", "format=s16le"})
                               .value_or(QString());
    ASSERT_FALSE(module.isEmpty()) << "no null sink could be loaded";
    struct Unload {
        QString module;
        ~Unload() { run("pactl", {"unload-module", module}); }
    } unload{module};
    const std::string tone = path("tone.raw");
    ASSERT_TRUE(run("sox", {"-D", "-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed-integer", "-t", "raw",
                            QString::fromStdString(tone), "synth", "120", "sine", "997", "gain", "-20"}));
    QProcess player;
    const auto play = [&] {
        player.start("pacat", {"--playback", QString::fromStdString("--device=" + sink), "--format=s16le",
                               "--rate=44100", "--channels=2", "--raw", QString::fromStdString(tone)});
        return player.waitForStarted(5000);
    };
    const auto silence = [&] {
        player.kill();
        player.waitForFinished(5000);
    };
    // The playback first: an idle monitor starts late.
    ASSERT_TRUE(play());

    RunningProgram program(path("home"), path("c"));
    std::ofstream(path("asound.conf")) << "pcm.!default { type pulse device \"" << sink << ".monitor\" }\n"
                                       << "ctl.!default { type pulse }\n";
    program.environment().insert("ALSA_CONFIG_PATH", QString::fromStdString(path("asound.conf").string()));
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
    silence();
    since.start();
    ASSERT_TRUE(alarms.waitUntil([&] { return alarms.raisedNow("silence"); }, 3000 + 4000)) << program.debugText();
    const double raisedAfter = double(since.elapsed()) / 1000;
    std::printf("silence raised %.2f s after the tone stopped (Seconds=3)\n", raisedAfter);
    EXPECT_LE(raisedAfter, 3.0 + 2.0);
    EXPECT_GE(raisedAfter, 3.0 - 0.5);
    alarms.waitUntil([] { return false; }, 2000); // raised stays raised, and is not said again

    ASSERT_TRUE(play());
    since.restart();
    ASSERT_TRUE(alarms.waitUntil([&] { return !alarms.raisedNow("silence"); }, 4000)) << program.debugText();
    const double clearedAfter = double(since.elapsed()) / 1000;
    std::printf("silence cleared %.2f s after the tone came back\n", clearedAfter);
    EXPECT_LE(clearedAfter, 2.0);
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
    silence();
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

class StoppedAlarm : public Alarms, public ::testing::WithParamInterface<StoppedCase> {};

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

// A script's run; false when it failed.
bool ran(const QString& program, const QStringList& arguments)
{
    return run(program, arguments).has_value();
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

// Values of [Alarms] that mean nothing, a command that cannot be run and a
// URL that is no web address: one warning line each, which names the key and
// the value as the file holds it, and recording goes on untouched. The file
// saved again with the same values says nothing again; new values refused are
// one line each more. A hostile command text is never run through a shell.
TEST_F(Alarms, refusedValuesAreSaidOnceAndRecordingGoesOn)
{
    RunningProgram program(path("home"), path("c"));
    const fs::path marker = path("marker");
    const fs::path notExecutable = path("alarm.sh");
    std::ofstream(notExecutable) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
    struct Stage {
        const char* name;
        std::string ini;
        std::vector<std::string> said; // the lines' beginnings, each once in all
    };
    const Stage stages[] = {
        {"at the start",
         "[Alarms]\nLevel=loud\nSeconds=0\nMinHours=-5\nCommand=/nonexistent/veldoran-alarm\nUrl=ftp://example.org/x\n",
         {"[Alarms] Level=loud", "[Alarms] Seconds=0", "[Alarms] MinHours=-5",
          "[Alarms] Command=/nonexistent/veldoran-alarm is not used: missing",
          "Alarm webhook: [Alarms] Url=ftp://example.org/x is not used"}},
        {"saved again, another section changed",
         "[Limits]\nMaxTime=60\n[Alarms]\nLevel=loud\nSeconds=0\nMinHours=-5\nCommand=/nonexistent/veldoran-alarm\n"
         "Url=ftp://example.org/x\n",
         {}},
        {"new values refused",
         "[Alarms]\nLevel=+3\nSeconds=0\nMinHours=-5\nCommand=" + notExecutable.string() +
             "\nUrl=javascript:alert(1)\n",
         {"[Alarms] Level=+3", "[Alarms] Command=" + notExecutable.string() + " is not used: not executable",
          "Alarm webhook: [Alarms] Url=javascript:alert(1) is not used"}},
        {"a command line for a shell",
         "[Alarms]\nSeconds=86400\nCommand=/bin/sh -c 'touch " + marker.string() + "'; touch " + marker.string() + "\n",
         {"[Alarms] Command=/bin/sh -c 'touch "}},
    };
    std::vector<std::string> said;
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.name);
        program.writeSettings(stage.ini);
        if (!program.running()) {
            ASSERT_EQ(program.start(), "");
            ASSERT_TRUE(program.waitUntil([&] { return program.recordingLogs().size() == 1; }, 10000))
                << program.debugText();
        }
        said.insert(said.end(), stage.said.begin(), stage.said.end());
        // Every line said by now, each once; the next stage's file comes
        // after this one has been read.
        program.waitUntil([&] { return !stage.said.empty() && !program.debugLines(stage.said.back()).empty(); }, 3000);
        program.pause(1000);
        for (const std::string& line : said)
            EXPECT_EQ(program.debugLines(line).size(), 1u) << line << "\n" << program.debugText();
        EXPECT_TRUE(program.logGrows(3000)) << program.debugText();
        EXPECT_EQ(program.recordingLogs().size(), 1u);
    }
    EXPECT_EQ(program.debugLines("[Alarms] Url=").size(), 2u) << program.debugText();
    EXPECT_EQ(program.status().value("Recording"), true);
    EXPECT_EQ(program.status().value("Alarms").toStringList(), QStringList());
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(program.terminate());
}

// The changes of the alarms in the debug file, in order: "silence raised".
std::vector<std::string> changesSaid(RunningProgram& program)
{
    std::vector<std::string> changes;
    for (const std::string& line : program.debugLines("Alarm ")) {
        std::istringstream words(line.substr(line.find("Alarm ")));
        std::string alarm, name, state;
        words >> alarm >> name >> state;
        if (state == "raised:" || state == "cleared:")
            changes.push_back(name + " " + state.substr(0, state.size() - 1));
    }
    return changes;
}

// A webhook's change as its JSON names it: "silence raised"; its sequence.
std::string changeOf(const std::string& body)
{
    const auto field = [&](const std::string& name) {
        const std::size_t at = body.find("\"" + name + "\":\"");
        if (at == std::string::npos)
            return std::string();
        const std::size_t from = at + name.size() + 4;
        return body.substr(from, body.find('"', from) - from);
    };
    return field("alarm") + " " + field("state");
}

long sequenceOf(const std::string& body)
{
    const std::size_t at = body.find("\"sequence\":");
    return at == std::string::npos ? -1 : std::atol(body.c_str() + at + 11);
}

// A receiver that is down for the program's first 20 s: the changes made
// meanwhile (silence at the start, a log folder removed twice) all arrive once
// it is up, each once and in the order they were made, and so does the next.
TEST_F(Alarms, aReceiverDownForAWhileGetsEveryChangeOnceInOrder)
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
TEST_F(Alarms, aHangingReceiverAndCommandDoNotHoldRecordingUp)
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
    ASSERT_TRUE(program.waitUntil([&] { return program.recordingLogs().size() == 1; }, 3000)) << program.debugText();
    std::printf("a new log was recorded %.2f s after the folder went, the receiver and the command hanging\n",
                double(since.elapsed()) / 1000);
    EXPECT_LE(since.elapsed(), 2000);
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

// [Alarms] changed while the program runs is in force within a second or two,
// without SIGHUP, whether the file is written in place or replaced by a rename
// (as the options dialog saves it), or made after a first start that found
// none: on the silent input, silence is raised once Seconds drops to one
// second, and nothing else changes.
TEST_F(Alarms, changedAlarmSettingsTakeEffectWithoutARestart)
{
    struct Save {
        const char* name;
        const char* folder;
        bool byRename;
        bool fileAtStart;
    };
    const Save saves[] = {{"written in place", "inplace", false, true},
                          {"replaced by a rename", "rename", true, true},
                          {"written after a first start without it", "first", false, false}};
    for (const Save& save : saves) {
        SCOPED_TRACE(save.name);
        const fs::path root = path(std::string("home-") + save.folder);
        RunningProgram program(root, path(std::string("c-") + save.folder));
        if (save.fileAtStart)
            program.writeSettings("[Alarms]\nSeconds=86400\nMinHours=0\n");
        ASSERT_EQ(program.start(), "");
        ASSERT_TRUE(program.waitUntil([&] { return program.recordingLogs().size() == 1; }, 10000))
            << program.debugText();
        program.pause(2500);
        EXPECT_EQ(changesSaid(program), std::vector<std::string>{});

        const fs::path ini = root / "config/Veldoran/Veldoran.ini";
        ASSERT_TRUE(fs::exists(ini)); // the program's own, at a first start
        const std::string text = "[Alarms]\nSeconds=1\nMinHours=0\n";
        QElapsedTimer since;
        if (save.byRename) {
            std::ofstream(root / "config/Veldoran/Veldoran.ini.new") << text;
            fs::rename(root / "config/Veldoran/Veldoran.ini.new", ini);
        } else if (save.fileAtStart) {
            std::ofstream(ini) << text;
        } else {
            std::ofstream(ini, std::ios::app) << text; // beside what the program wrote
        }
        since.start();
        ASSERT_TRUE(program.waitUntil([&] { return !changesSaid(program).empty(); }, 5000)) << program.debugText();
        std::printf("%s: silence raised %.2f s after Seconds=1 was saved\n", save.name,
                    double(since.elapsed()) / 1000);
        program.pause(1500);
        EXPECT_EQ(changesSaid(program), std::vector<std::string>{"silence raised"}) << program.debugText();
        EXPECT_EQ(program.status().value("Alarms").toStringList(), QStringList{"silence"});
        EXPECT_TRUE(program.terminate());
    }
}

} // namespace
