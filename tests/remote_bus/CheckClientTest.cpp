// veldoran-dde --check run as a child process against the private bus, as a
// monitoring system runs it: the one line on standard output and the exit
// status of the plugin convention (0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN) for
// statuses the served program publishes, for a program whose status has
// another shape, for no program and no bus, and for usage errors.

#include "remote/bus/CommandBus.h"
#include "tests/remote_bus/QtPrinters.h"
#include "tests/remote_bus/RecordingCommands.h"
#include "tests/remote_bus/ServedCommandBus.h"
#include "tests/support/bus/PrivateBus.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QTemporaryDir>

#include <functional>

namespace {

// A program recording a tone on C:, as the logger reports it.
core::LoggerStatus toneStatus()
{
    core::LoggerStatus s;
    s.recording = true;
    s.currentLog = "/home/ann/Veldoran Log Data/960612143005 .wav";
    s.recordingDrive = "C:";
    s.logStarted = 834582605;
    // One second short of 2746 hours. The check reports whole hours and drops the rest, so this
    // must print as 2745h; rounding to the nearest hour would give 2746h.
    s.secondsAvailable = 2745 * 3600 + 3599;
    s.logCount = 12;
    // Two decimals, so that the rounding to one shows in the output: -12.34 prints as -12.3.
    s.peak = -12.34;
    return s;
}

// Each case states just how it differs from the tone. The change works on a fresh copy, so cases
// cannot affect one another, and it may also replace the whole status, as the stopped case does
// with s = {}.
core::LoggerStatus changed(const std::function<void(core::LoggerStatus&)>& change)
{
    core::LoggerStatus s = toneStatus();
    change(s);
    return s;
}

// One run of the check: the status published before it, the options given to it, and what a
// monitoring system would then see.
struct CheckCase {
    const char* what;
    core::LoggerStatus status;
    QStringList args; // after --check
    int exitCode;
    QString out; // the whole standard output
};

// The performance data of every case that leaves the tone's peak, silence, free time and lost
// frames alone. It ends with the newline, so comparing the whole output also proves that nothing
// follows the one line.
const QString kToneData = " | peak=-12.3dB silent=0s available=2745h lost=0\n";

// Runs the real client against the fixture's service. The child must be run while this thread goes
// on serving the bus, since a thread that only waits would leave the client's question unanswered.
class Check : public ServedCommandBus {
protected:
    ChildRun check(const QStringList& args, const QProcessEnvironment& env)
    {
        return runWhileServing(VELDORAN_DDE, args, env);
    }
    ChildRun check(const QStringList& args) { return check(args, bus.childEnvironment()); }
};

TEST_F(Check, judgesThePublishedStatusInOneLineAndTheExitStatus)
{
    // Silence changes the peak and the silent seconds and leaves the alarms empty, so the verdict
    // in these cases comes from the -w and -c thresholds alone.
    const auto silent = [](std::uint32_t seconds) {
        return changed([=](core::LoggerStatus& s) {
            s.peak = -144.0;
            s.silentSeconds = seconds;
        });
    };
    const auto silentData = [](const char* seconds) {
        return QString(" | peak=-144.0dB silent=%1s available=2745h lost=0\n").arg(seconds);
    };
    // A threshold is reached at its own value: with the defaults, 29 s is OK, 30 s a warning and
    // 300 s critical. Where both are 10, a silence of 10 s is critical, so the graver verdict
    // wins. Not recording, a "stopped" alarm with no recording, and input that reaches no log are
    // critical whatever the silence; other alarms only warn.
    const CheckCase cases[] = {
        {"recording a tone", toneStatus(), {}, 0,
         "VELDORAN OK - recording to C:, peak -12.3 dBFS, silent 0 s" + kToneData},
        {"silent below the default warning", silent(29), {}, 0,
         "VELDORAN OK - recording to C:, peak -144.0 dBFS, silent 29 s" + silentData("29")},
        {"silent for the default warning", silent(30), {}, 1,
         "VELDORAN WARNING - recording to C:, peak -144.0 dBFS, silent 30 s (warning at 30 s)" + silentData("30")},
        {"silent for the default critical", silent(300), {}, 2,
         "VELDORAN CRITICAL - recording to C:, peak -144.0 dBFS, silent 300 s (critical at 300 s)" +
             silentData("300")},
        {"silent below a small warning", silent(4), {"-w", "5", "-c", "10"}, 0,
         "VELDORAN OK - recording to C:, peak -144.0 dBFS, silent 4 s" + silentData("4")},
        {"silent between a small warning and critical", silent(7), {"-w", "5", "-c", "10"}, 1,
         "VELDORAN WARNING - recording to C:, peak -144.0 dBFS, silent 7 s (warning at 5 s)" + silentData("7")},
        {"silent for a critical equal to the warning", silent(10), {"-c", "10", "-w", "10"}, 2,
         "VELDORAN CRITICAL - recording to C:, peak -144.0 dBFS, silent 10 s (critical at 10 s)" +
             silentData("10")},
        {"idle", core::LoggerStatus(), {}, 2,
         "VELDORAN CRITICAL - not recording | peak=-144.0dB silent=0s available=0h lost=0\n"},
        {"alarms other than stopped", changed([](auto& s) { s.alarms = {"clipping", "space"}; }), {}, 1,
         "VELDORAN WARNING - recording to C:, peak -12.3 dBFS, silent 0 s, alarms: clipping, space" + kToneData},
        {"stopped among the alarms", changed([](auto& s) { s = {}; s.alarms = {"space", "stopped"}; }), {}, 2,
         "VELDORAN CRITICAL - not recording, alarms: space, stopped | peak=-144.0dB silent=0s available=0h "
         "lost=0\n"},
        {"no audio reaching the log", changed([](auto& s) { s.inputOk = false; }), {}, 2,
         "VELDORAN CRITICAL - recording to C:, peak -12.3 dBFS, silent 0 s, no audio reaches the log" + kToneData},
        {"frames lost and a loud input", changed([](auto& s) {
             // More than 32 bits can hold, so a count narrowed on its way over the bus would show.
             // Lost frames are reported but do not change the verdict.
             s.framesLost = 5'000'000'000ull;
             // Rounds to zero from below. The expected text is 0.0, without the minus sign that
             // plain formatting of -0.04 to one decimal would leave.
             s.peak = -0.04;
         }),
         {}, 0,
         "VELDORAN OK - recording to C:, peak 0.0 dBFS, silent 0 s | peak=0.0dB silent=0s available=2745h "
         "lost=5000000000\n"},
        {"names holding control characters and the perfdata separator", changed([](auto& s) {
             s.recordingDrive = "C:\n| x";
             s.alarms = {"space\x1b[2J", "odd|name"};
         }),
         {}, 1,
         "VELDORAN WARNING - recording to C:?? x, peak -12.3 dBFS, silent 0 s, alarms: space?[2J, odd?name" +
             kToneData},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Published before the child starts, so the child reads this case's status and not the one
        // before it; the service itself is shared by all the cases.
        service->publishStatus(c.status);
        const ChildRun result = check(QStringList{"--check"} + c.args);
        ASSERT_TRUE(result.finished) << result.err.toStdString();
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, QString());
    }
    // Checking only reads: none of the runs above may have reached the program as a command.
    EXPECT_TRUE(commands.calls.isEmpty());
}

// A program whose GetAll answers with what the test gives: a status of another
// shape than the logger's.
class ShapedStatus : public QDBusVirtualObject {
public:
    // The list holds the arguments of the reply message, not the properties themselves: a
    // well-formed answer is a list of one map.
    explicit ShapedStatus(QVariantList reply) : reply_(std::move(reply)) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Only the reading of all properties is answered here. For other calls, false tells Qt
        // that the message was not handled.
        if (message.member() != "GetAll")
            return false;
        QDBusMessage reply = message.createReply(reply_);
        return connection.send(reply);
    }

private:
    QVariantList reply_;
};

// The logger's properties with their bus types, as Qt gives them.
QVariantMap loggerProperties()
{
    // The C++ type of each value decides its type on the bus: qlonglong travels as x, qulonglong
    // as t, uint as u, double as d and QStringList as as. The explicit conversions therefore
    // matter as much as the numbers.
    return {{"Recording", true},
            {"CurrentLog", "/home/ann/Veldoran Log Data/960612143005 .wav"},
            {"RecordingDrive", "C:"},
            {"LogStarted", qlonglong(834582605)},
            {"SecondsAvailable", qlonglong(7200)},
            {"FramesLost", qulonglong(0)},
            {"LogCount", uint(1)},
            {"Peak", -12.0},
            {"SilentSeconds", uint(0)},
            {"InputOk", true},
            {"Alarms", QStringList()}};
}

TEST(CheckOfAnotherShape, isUnknownAndSaysWhatIsMissing)
{
    // Each variant spoils one property and keeps the rest valid, so the message must name exactly
    // that one. The text peak and the wider silence hold usable values, which shows that the type
    // is checked and nothing is converted.
    QVariantMap textPeak = loggerProperties();
    textPeak["Peak"] = QString("-12.0");
    QVariantMap noAlarms = loggerProperties();
    noAlarms.remove("Alarms");
    QVariantMap wholeSilence = loggerProperties();
    wholeSilence["SilentSeconds"] = qulonglong(0);
    const struct {
        const char* what;
        QVariantList reply;
        int exitCode;
        QString out;
    } cases[] = {
        {"the logger's shape", {loggerProperties()}, 0,
         "VELDORAN OK - recording to C:, peak -12.0 dBFS, silent 0 s | peak=-12.0dB silent=0s available=2h "
         "lost=0\n"},
        {"a peak as text", {textPeak}, 3, "VELDORAN UNKNOWN - the status of VELDORAN has no Peak of type d\n"},
        {"no alarms, as a program before them", {noAlarms}, 3,
         "VELDORAN UNKNOWN - the status of VELDORAN has no Alarms of type as\n"},
        {"a silence of another width", {wholeSilence}, 3,
         "VELDORAN UNKNOWN - the status of VELDORAN has no SilentSeconds of type u\n"},
        {"no properties at all", {QVariant::fromValue(QStringList{"Recording"})}, 3,
         "VELDORAN UNKNOWN - VELDORAN answered with no status\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new bus for each case, so the service name is free again and no earlier object can
        // answer.
        PrivateBus bus;
        ASSERT_FALSE(bus.address().isEmpty()) << bus.error().toStdString();
        QDBusConnection served = bus.connect();
        ShapedStatus status(c.reply);
        // The object goes on the bus before the name does, so a client that finds the name also
        // finds something to answer it.
        ASSERT_TRUE(served.registerVirtualObject(kPath, &status));
        ASSERT_TRUE(served.registerService(kBusName));
        const ChildRun result = runWhileServing(VELDORAN_DDE, {"--check"}, bus.childEnvironment());
        ASSERT_TRUE(result.finished) << result.err.toStdString();
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, QString());
        // Taken off the connection while status still exists; being declared after the connection,
        // status is destroyed before it.
        served.unregisterObject(kPath);
    }
}

TEST(CheckOfNoProgram, isCriticalAndWithoutABusUnknown)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << bus.error().toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.filePath("runtime"));
    // An environment in which no session bus can be reached: the address names a socket that was
    // never made, and the runtime folder is an empty one, so the desktop's own bus cannot be found
    // there either.
    QProcessEnvironment noBus = bus.childEnvironment();
    noBus.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.filePath("missing"));
    noBus.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
    // A missing program is critical, because nothing is recording, but without a bus nothing can
    // be known about it. The first word of the line stays VELDORAN even when --service names
    // another program, which then appears in the text.
    const struct {
        const char* what;
        QStringList args;
        QProcessEnvironment env;
        int exitCode;
        QString out;
    } cases[] = {
        {"no program", {"--check"}, bus.childEnvironment(), 2, "VELDORAN CRITICAL - no VELDORAN is running\n"},
        {"no program of the service", {"--service", "OTHER", "--check", "-w", "5", "-c", "10"},
         bus.childEnvironment(), 2, "VELDORAN CRITICAL - no OTHER is running\n"},
        {"no session bus", {"--check"}, noBus, 3, "VELDORAN UNKNOWN - no session bus\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ChildRun result = runWhileServing(VELDORAN_DDE, c.args, c.env);
        ASSERT_TRUE(result.finished) << result.err.toStdString();
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, QString());
    }
}

TEST_F(Check, ofAProgramThatDoesNotAnswerOrServesNoSuchTopicIsUnknown)
{
    service->publishStatus(toneStatus());
    const ChildRun topic = check({"--topic", "ELSEWHERE", "--check"});
    EXPECT_EQ(topic.exitCode, 3);
    EXPECT_EQ(topic.out, "VELDORAN UNKNOWN - VELDORAN serves no topic ELSEWHERE\n");

    // This thread runs no events while the client waits: the program is hung.
    QProcess client;
    client.setProcessEnvironment(bus.childEnvironment());
    client.start(VELDORAN_DDE, {"--check"});
    // Well above the 5 s after which the client gives up by itself, so a slow machine does not
    // fail the test. The service keeps its name on the bus meanwhile, which is why the answer is
    // unknown and not "no VELDORAN is running".
    ASSERT_TRUE(client.waitForFinished(15000));
    // An exit code means something only after a normal exit, so a crash is ruled out first.
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 3);
    EXPECT_EQ(QString::fromUtf8(client.readAllStandardOutput()),
              "VELDORAN UNKNOWN - VELDORAN did not answer within 5 s\n");
}

TEST_F(Check, aUsageErrorSaysWhyAndExitsThreeWithoutAsking)
{
    // A good status is there to be read, so a client that asked in spite of the error would print
    // an OK line and exit with 0.
    service->publishStatus(toneStatus());
    const QString usage = "usage: veldoran-dde [--service NAME] [--topic NAME] --check [-w SECONDS] [-c SECONDS]\n";
    // A number is digits only and must fit 32 bits: 4294967296 is one more than the largest that
    // does. The thresholds are compared after the defaults are filled in, so -c 10 alone fails
    // against the default warning of 30. A word after -- still counts as a command.
    const struct {
        QStringList args;
        QString why;
    } cases[] = {
        {{"--check", "-w", "abc"}, "-w takes a whole number of seconds, not \"abc\""},
        {{"--check", "-c", "-5"}, "-c takes a whole number of seconds, not \"-5\""},
        {{"--check", "-w", "1.5"}, "-w takes a whole number of seconds, not \"1.5\""},
        {{"--check", "-w", "+5"}, "-w takes a whole number of seconds, not \"+5\""},
        {{"--check", "-w", ""}, "-w takes a whole number of seconds, not \"\""},
        {{"--check", "-c", "4294967296"}, "-c takes a whole number of seconds, not \"4294967296\""},
        {{"--check", "-w", "5\n"}, "-w takes a whole number of seconds, not \"5?\""},
        {{"--check", "-w"}, "-w needs a number of seconds"},
        {{"--check", "-c", "10"}, "-c 10 is below -w 30"},
        {{"-w", "60", "-c", "59", "--check"}, "-c 59 is below -w 60"},
        {{"--check", "-x"}, "unknown option -x"},
        {{"--check", "--warning", "5"}, "unknown option --warning"},
        {{"--check", "STARTRECORD"}, "only one of COMMAND, --status and --check"},
        {{"--status", "--check"}, "only one of COMMAND, --status and --check"},
        {{"--check", "--", "STARTRECORD"}, "only one of COMMAND, --status and --check"},
        {{"--check", "--service"}, "--service needs a name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ChildRun result = check(c.args);
        ASSERT_TRUE(result.finished) << result.err.toStdString();
        EXPECT_EQ(result.exitCode, 3);
        // The reason goes to standard error only, and standard output stays empty.
        EXPECT_EQ(result.out, QString());
        EXPECT_EQ(result.err, "veldoran-dde: " + c.why + "\n" + usage);
    }
    // A malformed name is refused with its own message and without the usage text, unlike the
    // errors above.
    const ChildRun badName = check({"--service", "1X", "--check"});
    EXPECT_EQ(badName.exitCode, 3);
    EXPECT_EQ(badName.err,
              "veldoran-dde: bad service name \"1X\": letters, digits and _ only, not beginning with a digit\n");
    // Some of the refused lines hold STARTRECORD; it must not have been carried out before the
    // error was found.
    EXPECT_TRUE(commands.calls.isEmpty());
}

} // namespace
