// The programs started where no display can be reached: by a service manager
// with no display named, or on a display that has gone (DISPLAY=:99, which no
// X server serves). No platform is given to them. They start, record and stop
// as on a desktop, with their windows offscreen, and keep standard error for
// what an operator must read: Qt's own messages go to the debug channel.

#include "tests/support/running/RunningProgram.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/ServerRegistration.h"
#include "tests/support/bus/ProgramEnvironment.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using apptest::RunningProgram;

struct Place {
    const char* what;
    const char* display;  // DISPLAY, or nullptr: none
    bool runtimeFolder;   // XDG_RUNTIME_DIR set
    const char* debugLine; // a line the debug file holds afterwards
};

const Place kPlaces[] = {
    {"no display named", nullptr, true, "No display is named (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
    {"a display that cannot be opened", ":99", true, "The display (DISPLAY=:99) could not be opened"},
    {"no display and no runtime folder", nullptr, false, "No display is named"},
};

// The environment a service manager gives: no platform, the display as the
// place has it.
void placeIn(QProcessEnvironment& env, const Place& place)
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(name);
    if (place.display)
        env.insert("DISPLAY", place.display);
    if (!place.runtimeFolder)
        env.remove("XDG_RUNTIME_DIR");
}

class NoDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "no private sound server: run the tests through scripts/test.sh";
    }
};

TEST_F(NoDisplay, theProgramRecordsAndStopsWithNothingOnItsStandardStreams)
{
    for (const Place& place : kPlaces) {
        SCOPED_TRACE(place.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const fs::path root = dir.path().toStdString();
        RunningProgram program(root, root / "c");
        placeIn(program.environment(), place);
        ASSERT_EQ(program.start({"--record"}), "");
        ASSERT_TRUE(program.waitUntil([&] { return !program.recordingLogs().empty(); }, 15000)) << program.output();
        EXPECT_TRUE(program.logGrows(5000));
        ASSERT_TRUE(program.terminate()) << program.output();

        const std::vector<std::string> logs = program.logs();
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_GE(apptest::namedLength(logs[0]), 0) << logs[0]; // finished and named
        EXPECT_EQ(program.output(), "");
        EXPECT_EQ(program.debugLines(place.debugLine).size(), 1u) << program.debugText();
    }
}

TEST_F(NoDisplay, theCaptureHostRecordsWithNothingOnStandardError)
{
    for (const Place& place : kPlaces) {
        SCOPED_TRACE(place.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const fs::path root = dir.path().toStdString();
        ASSERT_EQ(testsupport::registerServer(PELTAVOX_LIBRARY, root / "data"), "");
        PrivateBus bus;
        QProcessEnvironment env = programEnvironment(bus, root);
        placeIn(env, place);
        const std::string log = (root / "host.wav").string();

        QProcess host;
        host.setProcessEnvironment(env);
        host.start(PELTAVOX_HOST, {"set", QString::fromStdString("FileName=" + log), "call", "RecordStart", "wait",
                                   "1", "call", "RecordStop", "wait", "0.2"});
        ASSERT_TRUE(host.waitForFinished(30000));
        EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(host.exitCode(), 0);
        EXPECT_EQ(host.readAllStandardOutput().toStdString(), "RecordStart=-1\nRecordStop=-1\n");
        EXPECT_EQ(host.readAllStandardError().toStdString(), "");
        std::error_code error;
        EXPECT_GT(fs::file_size(log, error), 44u) << error.message(); // audio after the header
        EXPECT_NE(testsupport::readFile(root / "debug.log").find(place.debugLine), std::string::npos)
            << testsupport::readFile(root / "debug.log");
    }
}

} // namespace
