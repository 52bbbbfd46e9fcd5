// veldoran-dde --check run as a monitoring system runs it, against the real
// program in each of its states: recording a tone (OK), recording a silent
// input past small thresholds (WARNING, CRITICAL), idle and not there at all
// (CRITICAL), an alarm raised by the program itself (`space` WARNING,
// `stopped` CRITICAL), and a usage error (UNKNOWN). What is checked is what
// the monitor gets: the one line on standard output and the exit status.

#include "tests/support/running/ProgramTest.h"
#include "tests/support/running/RunningProgram.h"
#include "tests/support/running/ToneInput.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using apptest::RunningProgram;

struct CheckRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// veldoran-dde --check and `args` against the program on `bus`.
CheckRun check(PrivateBus& bus, const QStringList& args)
{
    QProcess client;
    client.setProcessEnvironment(bus.childEnvironment());
    client.start(VELDORAN_DDE, QStringList{"--check"} + args);
    CheckRun result;
    if (!client.waitForFinished(15000) || client.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = client.exitCode();
    result.out = QString::fromUtf8(client.readAllStandardOutput());
    result.err = QString::fromUtf8(client.readAllStandardError());
    return result;
}

// What the program records from.
enum class Input {
    Tone,     // a -20 dBFS sine played into a null sink of the test's own, recorded from its monitor
    Silence,  // the private sound server's silent input
    NoServer, // a sound server address that leads nowhere: the capture device does not open
};

struct CheckCase {
    const char* name;
    Input input;
    const char* ini;           // Veldoran.ini
    QStringList programArgs;   // {"--record"}, or nothing for an idle start
    // The status the program must show before the check is run.
    std::function<bool(const QVariantMap&)> ready;
    QStringList checkArgs;     // after --check
    int exitCode;
    const char* out;           // the whole standard output, a regular expression
    const char* err;           // the whole standard error, a regular expression
};

void PrintTo(const CheckCase& c, std::ostream* os)
{
    *os << c.name;
}

bool silentFor(const QVariantMap& status, unsigned seconds)
{
    return status.value("Recording").toBool() && status.value("SilentSeconds").toUInt() >= seconds;
}

bool raised(const QVariantMap& status, const char* alarm)
{
    return status.value("Alarms").toStringList().contains(alarm);
}

// The performance data of a silent recording's line.
#define SILENT_DATA R"( \| peak=-144\.0dB silent=\d+s available=\d+h lost=\d+\n)"

const CheckCase kCases[] = {
    {"recordingAToneIsOk", Input::Tone, "[Alarms]\nMinHours=0\n", {"--record"},
     [](const QVariantMap& s) { return s.value("Peak").toDouble() > -30.0; }, {}, 0,
     R"(VELDORAN OK - recording to C:, peak -(19|20)\.\d dBFS, silent 0 s)"
     R"( \| peak=-(19|20)\.\ddB silent=0s available=\d+h lost=\d+\n)",
     ""},
    {"silentBelowTheDefaultThresholdsIsOk", Input::Silence, "[Alarms]\nMinHours=0\n", {"--record"},
     [](const QVariantMap& s) { return silentFor(s, 3); }, {}, 0,
     R"(VELDORAN OK - recording to C:, peak -144\.0 dBFS, silent \d+ s)" SILENT_DATA, ""},
    {"silentPastASmallWarningIsWarning", Input::Silence, "[Alarms]\nMinHours=0\n", {"--record"},
     [](const QVariantMap& s) { return silentFor(s, 3); }, {"-w", "2", "-c", "1000"}, 1,
     R"(VELDORAN WARNING - recording to C:, peak -144\.0 dBFS, silent \d+ s \(warning at 2 s\))" SILENT_DATA, ""},
    {"silentPastASmallCriticalIsCritical", Input::Silence, "[Alarms]\nMinHours=0\n", {"--record"},
     [](const QVariantMap& s) { return silentFor(s, 4); }, {"-w", "1", "-c", "3"}, 2,
     R"(VELDORAN CRITICAL - recording to C:, peak -144\.0 dBFS, silent \d+ s \(critical at 3 s\))" SILENT_DATA,
     ""},
    {"idleIsCritical", Input::Silence, "[Alarms]\nMinHours=0\n", {},
     [](const QVariantMap& s) { return s.value("Recording") == false; }, {}, 2,
     R"(VELDORAN CRITICAL - not recording \| peak=-144\.0dB silent=0s available=\d+h lost=0\n)", ""},
    // More hours wanted than any drive holds.
    {"theSpaceAlarmIsWarning", Input::Silence, "[Alarms]\nMinHours=100000\n", {"--record"},
     [](const QVariantMap& s) { return s.value("Recording").toBool() && raised(s, "space"); }, {}, 1,
     R"(VELDORAN WARNING - recording to C:, peak -144\.0 dBFS, silent \d+ s, alarms: space)" SILENT_DATA, ""},
    {"theStoppedAlarmIsCritical", Input::NoServer, "[Alarms]\nMinHours=0\n", {"--record"},
     [](const QVariantMap& s) { return raised(s, "stopped"); }, {}, 2,
     R"(VELDORAN CRITICAL - not recording, alarms: stopped \| peak=-144\.0dB silent=0s available=\d+h lost=\d+\n)",
     ""},
    {"aUsageErrorIsUnknown", Input::Silence, "[Alarms]\nMinHours=0\n", {"--record"},
     [](const QVariantMap& s) { return s.value("Recording").toBool(); }, {"-w", "soon"}, 3, "",
     R"(veldoran-dde: -w takes a whole number of seconds, not "soon"\n)"
     R"(usage: veldoran-dde \[--service NAME\] \[--topic NAME\] --check \[-w SECONDS\] \[-c SECONDS\]\n)"},
};

class CheckOfTheProgram : public apptest::ProgramTest<::testing::TestWithParam<CheckCase>> {
protected:

    // The tone playing into a sink of the test's own; the program's default
    // capture device its monitor.
    void playTone(RunningProgram& program)
    {
        tone_.emplace(path("."), 60);
        ASSERT_EQ(tone_->problem(), "");
        ASSERT_TRUE(tone_->play());
        tone_->captureInto(program);
    }

    // Ends before the folder its tone is in goes.
    std::optional<apptest::ToneInput> tone_;
};

TEST_P(CheckOfTheProgram, printsTheStateLineAndExitsWithTheState)
{
    const CheckCase& c = GetParam();
    RunningProgram program(path("home"), path("c"));
    program.writeSettings(c.ini);
    if (c.input == Input::Tone)
        playTone(program);
    if (c.input == Input::NoServer) {
        program.environment().insert("PULSE_SERVER", QString::fromStdString("unix:" + path("nobody/native").string()));
        program.environment().remove("PULSE_RUNTIME_PATH");
    }
    ASSERT_EQ(program.start(c.programArgs), "");
    QVariantMap status;
    ASSERT_TRUE(program.waitUntil(
        [&] {
            status = program.status();
            return c.ready(status);
        },
        20000))
        << "the program never got there; its last status: Recording=" << status.value("Recording").toBool()
        << " Peak=" << status.value("Peak").toDouble() << " SilentSeconds=" << status.value("SilentSeconds").toUInt()
        << " Alarms=" << status.value("Alarms").toStringList().join(',').toStdString() << "\n"
        << program.debugText();

    const CheckRun result = check(program.bus(), c.checkArgs);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out.toStdString();
    EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(c.out)).match(result.out).hasMatch())
        << result.out.toStdString();
    EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(c.err)).match(result.err).hasMatch())
        << result.err.toStdString();
    EXPECT_TRUE(program.terminate());
}

INSTANTIATE_TEST_SUITE_P(, CheckOfTheProgram, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CheckOfNoProgram, isCritical)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << bus.error().toStdString();
    const CheckRun result = check(bus, {"-w", "5", "-c", "10"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "VELDORAN CRITICAL - no VELDORAN is running\n");
    EXPECT_EQ(result.err, QString());
}

} // namespace
