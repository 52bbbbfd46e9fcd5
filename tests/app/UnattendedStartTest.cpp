// The program started by a service manager or a session: its command line,
// a recording that begins by itself with --record and ends finished at
// SIGTERM, and, offscreen, message boxes that nobody could answer taken at
// once with their default button and said on the debug channel. The real
// `veldoran` runs as a child process with a private bus, home and sound server.

#include "logger/LogRecovery.h"
#include "tests/support/running/SmallDrive.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/ServerRegistration.h"
#include "tests/support/bus/PrivateBus.h"
#include "tests/support/bus/ProgramEnvironment.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sndfile.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The programs that run Qt answer their command line before anything needs a
// display: the same with none named, with one that cannot be opened and with
// Qt's own options on the line; no platform is given to them. (veldoran-dde's
// answers are shown in tests/remote_bus/ClientTest.cpp.)
TEST(CommandLine, helpVersionAndUnknownArgumentsAnswerAsUsersExpect)
{
    const struct {
        const char* what;
        const char* program;
        QStringList arguments;
        const char* display; // DISPLAY, or nullptr: none
        int exitCode;
        const char* output; // in standard output (0) or error (2)
    } cases[] = {
        {"help", VELDORAN_PROGRAM, {"--help"}, nullptr, 0, "Usage: veldoran [options]"},
        {"help, short", VELDORAN_PROGRAM, {"-h"}, nullptr, 0, "--record"},
        {"version", VELDORAN_PROGRAM, {"--version"}, nullptr, 0, "veldoran " VELDORAN_VERSION "\n"},
        {"help after Qt's platform", VELDORAN_PROGRAM, {"-platform", "offscreen", "--help"}, nullptr, 0,
         "Usage: veldoran"},
        {"version among Qt's options", VELDORAN_PROGRAM,
         {"-display", ":5", "-style", "fusion", "--reverse", "-stylesheet=a.qss", "--version"}, ":99", 0,
         "veldoran " VELDORAN_VERSION "\n"},
        {"help, display lost", VELDORAN_PROGRAM, {"--help"}, ":99", 0, "Usage: veldoran [options]"},
        {"unknown option", VELDORAN_PROGRAM, {"--bogus"}, nullptr, 2, "veldoran: Unknown option 'bogus'.\nUsage:"},
        {"unknown option, display lost", VELDORAN_PROGRAM, {"--bogus"}, ":99", 2,
         "veldoran: Unknown option 'bogus'.\nUsage:"},
        {"unknown option after Qt's", VELDORAN_PROGRAM, {"-session", "s1", "--record", "-x"}, ":99", 2,
         "veldoran: Unknown option 'x'."},
        {"an argument", VELDORAN_PROGRAM, {"--record", "now"}, nullptr, 2, "veldoran: Unexpected argument 'now'."},
        {"host help", PELTAVOX_HOST, {"--help"}, nullptr, 0, "peltavox-host --help | --version\n"},
        {"host version", PELTAVOX_HOST, {"--version"}, ":99", 0, "peltavox-host " VELDORAN_VERSION "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        if (c.display)
            env.insert("DISPLAY", c.display);
        program.setProcessEnvironment(env);
        program.start(c.program, c.arguments);
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.exitCode);
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_TRUE((c.exitCode == 0 ? out : err).contains(QLatin1String(c.output)))
            << out.toStdString() << err.toStdString();
        // An answer goes to one stream only; the other stays empty.
        EXPECT_EQ((c.exitCode == 0 ? err : out).toStdString(), "");
    }
}

// A home of the program's own: the control registered, C: a fixed drive.
class UnattendedStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "no private sound server: run the tests through scripts/test.sh";
        ASSERT_TRUE(dir_.isValid());
    }

    std::string path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }

    // The control registered in the home under dir_, C: the folder given.
    void start(QProcess& program, const PrivateBus& bus, const std::string& drive)
    {
        ASSERT_EQ(testsupport::registerServer(PELTAVOX_LIBRARY, path("data")), "");
        mapDriveC(dir_.path().toStdString(), drive);
        program.setProcessEnvironment(programEnvironment(bus, dir_.path().toStdString()));
        program.start(VELDORAN_PROGRAM, {"--record"});
        ASSERT_TRUE(program.waitForStarted());
    }

    // SIGTERM, as a service manager stops the program: it ends as by its close box.
    static void terminate(QProcess& program)
    {
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        EXPECT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }

    QTemporaryDir dir_;
};

TEST_F(UnattendedStart, recordStartsALogThatSigtermLeavesFinished)
{
    const fs::path logs = path("c") + "/Veldoran Log Data";
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << bus.error().toStdString();
    QProcess program;
    start(program, bus, path("c"));

    QElapsedTimer waited;
    waited.start();
    std::string recording;
    while (recording.empty() && waited.elapsed() < 15000 && program.state() == QProcess::Running) {
        for (const std::string& name : smalldrive::filesIn(logs.string()))
            if (logger::isRecordingName(name))
                recording = name;
        program.waitForFinished(20);
    }
    ASSERT_FALSE(recording.empty()) << "no log was started: " << program.readAllStandardError().toStdString();
    std::printf("a log was being recorded %.2f s after the start\n", static_cast<double>(waited.elapsed()) / 1000);
    program.waitForFinished(1500); // some audio

    terminate(program);
    const std::vector<std::string> names = smalldrive::filesIn(logs.string());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].size(), 26u) << names[0];
    EXPECT_EQ(names[0].substr(0, 13), recording.substr(0, 13));
    SF_INFO info{};
    SNDFILE* file = sf_open((logs / names[0]).c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_close(file);
    EXPECT_GT(info.frames, info.samplerate); // more than a second of audio
}

// No drive has room: the box that says so is not waited for, its text goes to
// the debug channel as a warning, and the program stays idle, serving commands.
TEST_F(UnattendedStart, recordWithNoRoomSaysSoAndStaysIdleAndAnswering)
{
    const auto mount = smalldrive::mountForThisTest({.mebibytes = 4, .readOnly = false, .records = true});
    if (!mount)
        return; // the test ran inside its own mount namespace
    // A reserve of 100 MB on a drive of 4 MiB, and no auto-delete.
    fs::create_directories(path("config/Veldoran"));
    std::ofstream(path("config/Veldoran/Veldoran.ini")) << "[Limits]\nReserve=100\nAutoDelete=0\n";
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << bus.error().toStdString();
    QProcess program;
    start(program, bus, *mount);

    QElapsedTimer waited;
    waited.start();
    const std::string said = "Message box \"NO MORE SPACE\": You must delete some log files before recording more.";
    while (testsupport::readFile(path("debug.log")).find(said) == std::string::npos && waited.elapsed() < 15000 &&
           program.state() == QProcess::Running)
        program.waitForFinished(20);
    EXPECT_NE(testsupport::readFile(path("debug.log")).find(said), std::string::npos) << testsupport::readFile(path("debug.log"));
    ASSERT_EQ(program.state(), QProcess::Running);

    QDBusConnection client = bus.connect();
    QDBusMessage call = QDBusMessage::createMethodCall("org.veldoran.VELDORAN", "/VELDORAN", "org.veldoran.Dde", "Execute");
    call << QStringLiteral("STOPRECORD");
    EXPECT_EQ(client.call(call, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(smalldrive::filesIn(*mount + "/Veldoran Log Data"), std::vector<std::string>{});
    terminate(program);
}

} // namespace
