// The real program left recording by itself, as at a machine nobody watches:
// a sound server that comes up after it, a drive that another program fills
// and frees again, a log folder removed under it. Each time it says once why
// recording stopped, tries again without filling the debug file, and goes on
// recording on its own as soon as it can.

#include "tests/support/running/ProgramTest.h"
#include "tests/support/running/RunningProgram.h"
#include "tests/support/running/SmallDrive.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using apptest::RunningProgram;

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + '\n';
    return text;
}

// A script's run; its output when it failed.
std::string run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program.toStdString() + " failed: " + process.readAll().toStdString();
    return {};
}

using SelfHealing = apptest::ProgramTest<>;

// At boot the program may come up before the sound server: --record then finds
// no input, and the recording begins by itself at the first try after the
// server is there, with one line for the outage and one for its end. Both
// ways a machine's ALSA may name its default device: Debian's own
// configuration (libasound2-plugins makes "default" the sound server's plugin
// when the server runs as ALSA reads its configuration) and one that names the
// plugin outright.
struct LateServerCase {
    const char* name;
    const char* alsaConfig; // the text of ALSA_CONFIG_PATH's file; none: the system's
};

void PrintTo(const LateServerCase& c, std::ostream* os)
{
    *os << c.name;
}

class LateSoundServer : public SelfHealing, public ::testing::WithParamInterface<LateServerCase> {};

TEST_P(LateSoundServer, recordingBeginsOnItsOwnOnceTheSoundServerComesUp)
{
    const fs::path sound = path("sound");
    RunningProgram program(path("home"), path("c"));
    // A server address whose socket nobody listens on yet.
    program.environment().insert("PULSE_SERVER", QString::fromStdString("unix:" + (sound / "native").string()));
    program.environment().remove("PULSE_RUNTIME_PATH");
    program.environment().remove("ALSA_CONFIG_PATH");
    if (GetParam().alsaConfig) {
        std::ofstream(path("asound.conf")) << GetParam().alsaConfig;
        program.environment().insert("ALSA_CONFIG_PATH", QString::fromStdString(path("asound.conf").string()));
    }
    ASSERT_EQ(program.start(), "");
    struct ServerStop {
        fs::path folder;
        ~ServerStop() { run(VELDORAN_SOUND_SERVER_SCRIPT, {"stop", QString::fromStdString(folder.string())}); }
    } serverStop{sound};

    ASSERT_TRUE(program.waitUntil([&] { return !program.debugLines("Recording stopped:").empty(); }, 10000))
        << program.debugText();
    program.pause(12000);
    EXPECT_EQ(program.status().value("Recording"), false);
    EXPECT_EQ(program.recordingLogs(), std::vector<std::string>{});

    QElapsedTimer since;
    ASSERT_EQ(run(VELDORAN_SOUND_SERVER_SCRIPT, {"start", QString::fromStdString(sound.string())}), "");
    since.start();
    ASSERT_TRUE(program.waitUntil([&] { return program.status().value("Recording") == true; }, 10500))
        << "no recording 10.5 s after the sound server came up:\n" << program.debugText();
    std::printf("recording began %.1f s after the sound server came up\n", double(since.elapsed()) / 1000);
    EXPECT_TRUE(program.logGrows(3000)) << joined(program.logs());

    EXPECT_EQ(program.debugLines("Recording stopped:").size(), 1u) << program.debugText();
    const std::vector<std::string> resumed = program.debugLines("Recording resumed");
    ASSERT_EQ(resumed.size(), 1u) << program.debugText();
    EXPECT_NE(resumed[0].find("Recording resumed on C: after "), std::string::npos) << resumed[0];
    // The tries held their repeats back: no line of theirs came twice.
    EXPECT_EQ(program.repeatedDebugLines(), std::vector<std::string>{}) << program.debugText();
    EXPECT_TRUE(program.terminate());
}

INSTANTIATE_TEST_SUITE_P(, LateSoundServer,
                         ::testing::Values(LateServerCase{"systemAlsaConfiguration", nullptr},
                                           LateServerCase{"defaultDeviceNamedPulse",
                                                          "pcm.!default { type pulse }\nctl.!default { type pulse }\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The program's only drive is a small real file system that another program
// fills below the reserve while a log records (44100/16/2 on 12 MiB: the log
// rolls over to keep its reserve after about 15 s, and its next one finds no
// room, auto-delete or not, since the logs alone could not make it). Once the
// filler is deleted, recording resumes by itself.
struct RoomCase {
    const char* name;
    bool autoDelete;
};

void PrintTo(const RoomCase& c, std::ostream* os)
{
    *os << c.name;
}

class RoomComesBack : public SelfHealing, public ::testing::WithParamInterface<RoomCase> {};

TEST_P(RoomComesBack, recordingResumesOnceTheFillerIsDeleted)
{
    const auto mount = smalldrive::mountForThisTest({.mebibytes = 12, .readOnly = false, .records = true});
    if (!mount)
        return; // the test ran inside its own mount namespace
    RunningProgram program(path("home"), *mount);
    program.writeSettings(std::string("[RecordProperties]\nSamples=3\nBits=1\nChannels=1\n"
                                      "[Limits]\nReserve=10\nMaxTime=1\nAutoDelete=") +
                          (GetParam().autoDelete ? "1" : "0") + "\n");
    ASSERT_EQ(program.start(), "");
    ASSERT_TRUE(program.waitUntil([&] { return program.recordingLogs().size() == 1; }, 10000)) << program.debugText();

    // Another program takes all but 256 KiB.
    const std::string filler = *mount + "/filler";
    const std::uint64_t left = 256 * 1024;
    ASSERT_EQ(run("fallocate", {"-l", QString::number(smalldrive::freeBytes(*mount) - left),
                                QString::fromStdString(filler)}),
              "");
    ASSERT_TRUE(program.waitUntil([&] { return !program.debugLines("Recording stopped:").empty(); }, 30000))
        << program.debugText();
    EXPECT_EQ(program.status().value("Recording"), false);
    EXPECT_EQ(program.recordingLogs(), std::vector<std::string>{});
    program.pause(1500); // a few tries with no room

    QElapsedTimer since;
    fs::remove(filler);
    since.start();
    EXPECT_TRUE(program.waitUntil([&] { return program.recordingLogs().size() == 1; }, 10000))
        << program.debugText();
    std::printf("recording resumed %.2f s after the room came back\n", double(since.elapsed()) / 1000);
    EXPECT_TRUE(program.logGrows(3000)) << joined(program.logs());
    EXPECT_EQ(program.status().value("Recording"), true);

    EXPECT_EQ(program.debugLines("Message box \"NO MORE SPACE\"").size(), 1u) << program.debugText();
    EXPECT_EQ(program.debugLines("Recording stopped:").size(), 1u) << program.debugText();
    EXPECT_EQ(program.debugLines("Recording resumed on C:").size(), 1u) << program.debugText();
    EXPECT_EQ(program.repeatedDebugLines(), std::vector<std::string>{}) << program.debugText();
    EXPECT_TRUE(program.terminate());
}

INSTANTIATE_TEST_SUITE_P(, RoomComesBack,
                         ::testing::Values(RoomCase{"autoDeleteOn", true}, RoomCase{"autoDeleteOff", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An operator, or a cleaning script, removes the log folder while a log
// records: the next log starts at once in the folder made anew.
TEST_F(SelfHealing, aRemovedLogFolderIsMadeAgainAndRecordingGoesOn)
{
    RunningProgram program(path("home"), path("c"));
    ASSERT_EQ(program.start(), "");
    ASSERT_TRUE(program.waitUntil([&] { return program.recordingLogs().size() == 1; }, 10000)) << program.debugText();
    program.pause(1200);
    const std::string first = program.recordingLogs().at(0);

    QElapsedTimer since;
    ASSERT_EQ(run("rm", {"-rf", QString::fromStdString(program.logFolder().string())}), "");
    since.start();
    EXPECT_TRUE(program.waitUntil(
        [&] {
            const auto names = program.recordingLogs();
            return names.size() == 1 && names[0] != first;
        },
        3000))
        << program.debugText();
    std::printf("a new log was recorded %.2f s after the folder went\n", double(since.elapsed()) / 1000);
    EXPECT_LE(since.elapsed(), 2000);
    EXPECT_TRUE(program.logGrows(3000)) << joined(program.logs());
    EXPECT_EQ(program.status().value("Recording"), true);
    EXPECT_EQ(program.debugLines("is no longer in its folder").size(), 1u) << program.debugText();
    EXPECT_EQ(program.debugLines("Recording stopped:"), std::vector<std::string>{});
    EXPECT_TRUE(program.terminate());
    EXPECT_EQ(program.recordingLogs(), std::vector<std::string>{});
    EXPECT_EQ(program.logs().size(), 1u) << joined(program.logs());
}

} // namespace
