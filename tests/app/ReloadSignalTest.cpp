// SIGHUP to the real `veldoran` while it records from the private sound
// server: the settings file is read again, a line on the diagnostic channel
// names each hand-edited value refused (as the start's lines do) and one says
// what is in force, the running log goes on under its name, a file that cannot
// be read as settings is left as it is, and SIGTERM still stops the log and
// gives it its finished name.

#include "tests/support/program/AppFixture.h"

#include "core/SettingsKeys.h"
#include "logger/LogRecovery.h"
#include "tests/support/bus/PrivateBus.h"
#include "tests/support/bus/ProgramEnvironment.h"

#include <QDBusMessage>
#include <QProcess>

#include <csignal>
#include <fstream>

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ReloadSignal : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        if (!haveSoundServer())
            GTEST_SKIP() << "no private sound server: run the tests through scripts/test.sh";
        ASSERT_FALSE(bus.address().isEmpty()) << bus.error().toStdString();
    }

    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }

    // Starts the program and has it record over the bus; the recording name
    // of its log once the log holds audio.
    std::string startRecording()
    {
        program.setProcessEnvironment(programEnvironment(bus, dir_.path().toStdString()));
        program.start(VELDORAN_PROGRAM, {});
        EXPECT_TRUE(program.waitForStarted());
        QDBusConnection client = bus.connect();
        QDBusMessage call =
            QDBusMessage::createMethodCall("org.veldoran.VELDORAN", "/VELDORAN", "org.veldoran.Dde", "Execute");
        call << QStringLiteral("STARTRECORD");
        // Until the program serves its commands, the call finds no one.
        const bool asked = runUntil(
            [&] {
                return program.state() != QProcess::Running ||
                       client.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
            },
            15000);
        EXPECT_TRUE(asked && program.state() == QProcess::Running)
            << "the program took no command: " << program.readAllStandardError().toStdString();
        std::string log;
        runUntil(
            [&] {
                const std::vector<std::string> names = logNames();
                log = names.size() == 1 && logger::isRecordingName(names[0]) ? names[0] : "";
                return !log.empty() && fs::file_size(fs::path(logFolder()) / log) > 44;
            },
            15000);
        EXPECT_FALSE(log.empty()) << "no log got audio";
        return log;
    }

    // Sends SIGHUP and waits for the line saying the settings were re-read:
    // the re-read's lines, up to and with that one.
    std::string reload()
    {
        const std::size_t before = debugLines().size();
        ::kill(static_cast<pid_t>(program.processId()), SIGHUP);
        std::string line;
        runUntil(
            [&] {
                const std::string lines = debugLines();
                const std::size_t first = lines.find("ReloadSettings: ", before);
                const std::size_t last = lines.find("ReloadSettings: the settings were ", before);
                if (last == std::string::npos || lines.find('\n', last) == std::string::npos)
                    return false;
                line = lines.substr(first, lines.find('\n', last) + 1 - first);
                return true;
            },
            10000);
        return line;
    }

    std::string debugLines() const { return readAll(path("debug.log")); }
    std::uintmax_t sizeOf(const std::string& log) const { return fs::file_size(fs::path(logFolder()) / log); }

    PrivateBus bus;
    QProcess program;
};

TEST_F(ReloadSignal, rereadsTheSettingsWhileTheLogGoesOnAndSigtermStillStopsIt)
{
    const std::string settings = path("config/Veldoran/Veldoran.ini");
    fs::create_directories(fs::path(settings).parent_path());
    std::ofstream(settings, std::ios::binary) << "[Limits]\nMaxTime=0\n";
    const std::string log = startRecording();
    ASSERT_FALSE(log.empty());
    const std::string refused = "[Limits] MaxTime=0 is not a whole number of minutes from 1 to 32767: 60 used\n";
    const std::string started = debugLines();
    EXPECT_NE(started.find("LoadSettings: " + refused), std::string::npos) << started;
    EXPECT_EQ(started.find(refused), started.rfind(refused)) << "said once: " << started;

    struct Case {
        const char* what;
        std::string bytes;   // the settings file as the operator leaves it
        const char* says;    // in the re-read's lines
    };
    const Case cases[] = {
        {"a new MaxTime", "[GoodDrives]\nDrive0=C:\n[Limits]\nMaxTime=2\n", "MaxTime=2 "},
        {"a value out of range", "[GoodDrives]\nDrive0=C:\n[Limits]\nMaxTime=0\n",
         "ReloadSettings: [Limits] MaxTime=0 is not a whole number of minutes from 1 to 32767: 60 used\n"
         "ReloadSettings: the settings were re-read: "},
        {"a file that cannot be read as settings", "this is no settings file\n",
         "the settings in force are kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(settings, std::ios::binary | std::ios::trunc) << c.bytes;
        const std::uintmax_t grown = sizeOf(log);
        const std::string line = reload();
        ASSERT_NE(line, "") << debugLines();
        EXPECT_EQ(line.rfind("ReloadSettings: ", 0), 0u) << line;
        EXPECT_NE(line.find(c.says), std::string::npos) << line;
        // Still running, still recording the same log, which goes on growing.
        ASSERT_EQ(program.state(), QProcess::Running);
        EXPECT_EQ(logNames(), std::vector<std::string>{log});
        EXPECT_TRUE(runUntil([&] { return sizeOf(log) > grown + 8000; }, 10000)) << "the log stopped growing";
        EXPECT_EQ(readAll(settings), c.bytes) << "the settings file is left as the operator wrote it";
    }

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    const std::vector<std::string> names = logNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].substr(0, 13), log.substr(0, 13));
    EXPECT_EQ(names[0].size(), 26u) << "given its finished name: " << names[0];
}

} // namespace
