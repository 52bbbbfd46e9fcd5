// The logger's status on the private bus: the properties of org.veldoran.Status
// and their types, PropertiesChanged, and veldoran-dde --status reading them,
// also from a program held in a nested event loop.

#include "remote/bus/CommandBus.h"
#include "tests/remote_bus/QtPrinters.h"
#include "tests/remote_bus/RecordingCommands.h"
#include "tests/remote_bus/ServedCommandBus.h"
#include "tests/support/EventLoop.h"
#include "tests/support/bus/PrivateBus.h"
#include "tests/support/bus/StatusOnTheBus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QProcess>

namespace {

// Get and Set are members of this standard interface, so the interface that owns the property goes
// along as their first argument.
const QString kProperties = "org.freedesktop.DBus.Properties";

// A log being recorded, as the logger reports it.
core::LoggerStatus recordingStatus()
{
    // inputOk is not set here and keeps its default, true; the expected tables and the count of
    // changed properties below rely on that.
    core::LoggerStatus s;
    s.recording = true;
    s.currentLog = "/home/ann/Veldoran Log Data/960612143005 .wav";
    s.recordingDrive = "C:";
    s.logStarted = 834582605;
    s.secondsAvailable = 44625;
    // More than 32 bits hold: cut to 32 bits it would arrive as 705032704, so the tests notice a
    // narrowed counter.
    s.framesLost = 5'000'000'000ull;
    s.logCount = 12;
    s.peak = -20.0;
    // Equal to the default, so publishing this status first does not report SilentSeconds as
    // changed.
    s.silentSeconds = 0;
    s.alarms = {"space", "audio-lost"};
    return s;
}

// Adds two ways to read the status that the base fixture's service publishes: through the client
// program as a child process, and through raw property calls on the second connection.
class StatusBus : public ServedCommandBus {
protected:
    // veldoran-dde --status in a locale whose decimal separator is a comma,
    // where one is installed: the output is the same in every locale.
    ChildRun status(const QStringList& args = {})
    {
        QProcessEnvironment env = bus.childEnvironment();
        // LC_ALL outranks LANG and the other LC_ variables, so the number format does not depend
        // on the tester's own settings.
        env.insert("LC_ALL", "de_DE.UTF-8");
        // The service answers from this thread, so events have to run while the child waits;
        // otherwise the child would get no answer.
        return runWhileServing(VELDORAN_DDE, QStringList{"--status"} + args, env);
    }

    QDBusMessage call(const QString& method, const QVariantList& args)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(kBusName, kPath, kProperties, method);
        message.setArguments(args);
        // A plain blocking call would stop the thread that also has to answer it, and would end in
        // a timeout.
        return callWhileServing(client, message);
    }
};

TEST_F(StatusBus, getAllGivesEveryPropertyWithItsBusType)
{
    service->publishStatus(recordingStatus());
    QString error;
    const QVariantMap properties = statusProperties(client, &error);
    ASSERT_FALSE(properties.isEmpty()) << error.toStdString();
    const struct {
        const char* name;
        QVariant value;
        QMetaType::Type type; // b s s x x t u d u b as
    } expected[] = {
        {"Recording", true, QMetaType::Bool},
        {"CurrentLog", "/home/ann/Veldoran Log Data/960612143005 .wav", QMetaType::QString},
        {"RecordingDrive", "C:", QMetaType::QString},
        {"LogStarted", qlonglong(834582605), QMetaType::LongLong},
        {"SecondsAvailable", qlonglong(44625), QMetaType::LongLong},
        {"FramesLost", qulonglong(5'000'000'000ull), QMetaType::ULongLong},
        {"LogCount", uint(12), QMetaType::UInt},
        {"Peak", -20.0, QMetaType::Double},
        {"SilentSeconds", uint(0), QMetaType::UInt},
        {"InputOk", true, QMetaType::Bool},
        {"Alarms", QStringList{"space", "audio-lost"}, QMetaType::QStringList},
    };
    // Together with the lookup of each name below, the equal count rules out a property that the
    // table does not list.
    EXPECT_EQ(properties.size(), qsizetype(std::size(expected)));
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        ASSERT_TRUE(properties.contains(e.name));
        // The type is compared on its own because QVariant's == converts between number types: a
        // LogCount sent as a 64-bit 12 would still equal uint(12).
        EXPECT_EQ(properties.value(e.name).metaType().id(), int(e.type));
        EXPECT_EQ(properties.value(e.name), e.value);
    }

    const QDBusMessage one = call("Get", {"org.veldoran.Status", "CurrentLog"});
    ASSERT_EQ(one.type(), QDBusMessage::ReplyMessage) << one.errorMessage().toStdString();
    // Get returns its value inside a D-Bus variant, which has to be unwrapped first. expected[1]
    // is the CurrentLog row, so the table's order matters here.
    EXPECT_EQ(one.arguments().at(0).value<QDBusVariant>().variant(), expected[1].value);
}

TEST_F(StatusBus, thePropertiesAreReadOnly)
{
    const QDBusMessage introspection = callWhileServing(
        client, QDBusMessage::createMethodCall(kBusName, kPath, "org.freedesktop.DBus.Introspectable", "Introspect"));
    ASSERT_EQ(introspection.type(), QDBusMessage::ReplyMessage);
    const QString xml = introspection.arguments().at(0).toString();
    EXPECT_TRUE(xml.contains("<interface name=\"org.veldoran.Status\">")) << xml.toStdString();
    // Each entry is put into a whole element, such as <property name="Recording" type="b"
    // access="read"/>, so a wrong type fails the match just as "readwrite" access does.
    for (const char* property :
         {"name=\"Recording\" type=\"b\"", "name=\"CurrentLog\" type=\"s\"", "name=\"RecordingDrive\" type=\"s\"",
          "name=\"LogStarted\" type=\"x\"", "name=\"SecondsAvailable\" type=\"x\"", "name=\"FramesLost\" type=\"t\"",
          "name=\"LogCount\" type=\"u\"", "name=\"Peak\" type=\"d\"", "name=\"SilentSeconds\" type=\"u\"",
          "name=\"InputOk\" type=\"b\"", "name=\"Alarms\" type=\"as\""})
        EXPECT_TRUE(xml.contains(QString("<property %1 access=\"read\"/>").arg(property))) << property;

    // Set takes a variant as its third argument. The QDBusVariant makes the value travel as one; a
    // bare true would go out as a plain boolean and not fit the method's signature.
    const QDBusMessage set =
        call("Set", {"org.veldoran.Status", "Recording", QVariant::fromValue(QDBusVariant(true))});
    EXPECT_EQ(set.type(), QDBusMessage::ErrorMessage);
    // Nothing was published in this test, so recording is still false and a Set that took effect
    // would show.
    EXPECT_FALSE(service->status().recording);
}

TEST_F(StatusBus, propertiesChangedCarriesWhatChangedOnly)
{
    // Listening starts before the first publish, as a signal sent earlier would not be seen.
    StatusSignals seen(client);
    ASSERT_TRUE(seen.listening());
    core::LoggerStatus status = recordingStatus();
    service->publishStatus(status);
    service->publishStatus(status); // nothing changed: no signal
    status.peak = -6.5;
    status.silentSeconds = 3;
    service->publishStatus(status);
    status.inputOk = false; // no audio reaches the log
    service->publishStatus(status);
    // Every field differs from the status published just before, silentSeconds (3) and inputOk
    // (false) included, so the last signal carries all eleven properties.
    status = core::LoggerStatus(); // the log stopped
    service->publishStatus(status);
    ASSERT_TRUE(testsupport::runUntil([&] { return seen.changes().size() >= 4; }));
    // The wait above ends at the fourth signal; this extra time lets a surplus fifth one arrive
    // and fail the count.
    testsupport::runFor(100);

    ASSERT_EQ(seen.changes().size(), 4u);
    EXPECT_EQ(seen.changes()[0].size(), 9); // all but SilentSeconds, still 0, and InputOk, still true
    EXPECT_EQ(seen.changes()[1], (QVariantMap{{"Peak", -6.5}, {"SilentSeconds", uint(3)}}));
    EXPECT_EQ(seen.changes()[2], (QVariantMap{{"InputOk", false}}));
    // QVariantMap keeps its keys sorted, hence the alphabetical order rather than that of the
    // table or the printed lines.
    EXPECT_EQ(seen.changes()[3].keys(),
              QStringList({"Alarms", "CurrentLog", "FramesLost", "InputOk", "LogCount", "LogStarted", "Peak",
                           "Recording", "RecordingDrive", "SecondsAvailable", "SilentSeconds"}));
    // One value per signal that carried the property: Alarms changed in the first and the last
    // only, Peak below in three of the four.
    EXPECT_EQ(seen.valuesOf("Alarms"), QVariantList({QStringList{"space", "audio-lost"}, QStringList{}}));
    EXPECT_EQ(seen.valuesOf("Recording"), QVariantList({true, false}));
    EXPECT_EQ(seen.valuesOf("Peak"), QVariantList({-20.0, -6.5, -144.0}));
    EXPECT_EQ(seen.valuesOf("InputOk"), QVariantList({false, true}));
    // The interface name, the changed properties with their values, and the names of invalidated
    // properties.
    EXPECT_EQ(seen.signatures(), QStringList({"sa{sv}as", "sa{sv}as", "sa{sv}as", "sa{sv}as"}));
}

TEST_F(StatusBus, veldoranDdeStatusPrintsOneLinePerPropertyInAFixedOrder)
{
    const struct {
        const char* what;
        core::LoggerStatus status;
        QString out;
    } cases[] = {
        {"no log", core::LoggerStatus(),
         "Recording=false\nCurrentLog=\nRecordingDrive=\nLogStarted=0\nSecondsAvailable=0\nFramesLost=0\n"
         "LogCount=0\nPeak=-144.00\nSilentSeconds=0\nInputOk=true\nAlarms=\n"},
        {"a log", recordingStatus(),
         "Recording=true\nCurrentLog=/home/ann/Veldoran Log Data/960612143005 .wav\nRecordingDrive=C:\n"
         "LogStarted=834582605\nSecondsAvailable=44625\nFramesLost=5000000000\nLogCount=12\nPeak=-20.00\n"
         "SilentSeconds=0\nInputOk=true\nAlarms=space,audio-lost\n"},
        {"a quiet input, no audio reaching the log, a path with a line end and an alarm with a control character",
         [] {
             core::LoggerStatus s = recordingStatus();
             // Printed as it is, the line end would split the value over two lines and break the
             // rule of one line per property; a ? takes its place.
             s.currentLog = "/srv/a\nb/960612143005 .wav";
             // Printed with two decimals, rounded: -63.46.
             s.peak = -63.456;
             // Above the signed 32-bit limit of 2147483647; printed as a signed number it would
             // read -294967296.
             s.silentSeconds = 4000000000u;
             s.inputOk = false;
             // Only the escape character itself becomes a ?; the printable "[2J" after it stays.
             s.alarms = {"silence", "stopp\x1b[2Jed"};
             return s;
         }(),
         "Recording=true\nCurrentLog=/srv/a?b/960612143005 .wav\nRecordingDrive=C:\n"
         "LogStarted=834582605\nSecondsAvailable=44625\nFramesLost=5000000000\nLogCount=12\nPeak=-63.46\n"
         "SilentSeconds=4000000000\nInputOk=false\nAlarms=silence,stopp?[2Jed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case replaces the status of the one before, so the child must be run after this.
        service->publishStatus(c.status);
        const ChildRun result = status();
        ASSERT_TRUE(result.finished) << result.err.toStdString();
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, QString());
        EXPECT_EQ(result.out, c.out);
    }
    // Reading the status, three times here, must not reach any recorder or player operation.
    EXPECT_TRUE(commands.calls.isEmpty());
}

TEST(StatusOfNoProgram, veldoranDdeStatusExitsOneWithOneLine)
{
    // The bus itself runs but no service is registered on it, which the client reports differently
    // from a missing session bus.
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << bus.error().toStdString();
    const struct {
        QStringList args;
        QString err;
    } cases[] = {
        {{"--status"}, "veldoran-dde: no VELDORAN is running\n"},
        {{"--service", "OTHER", "--status"}, "veldoran-dde: no OTHER is running\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ChildRun result = runWhileServing(VELDORAN_DDE, c.args, bus.childEnvironment());
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, QString());
    }
}

// The status is answered while a command holds the program in a nested event
// loop (a message box), as a command is: it asks nothing of the logger.
TEST(StatusOfABusyProgram, isAnsweredWhileACommandHoldsTheProgramInANestedLoop)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << bus.error().toStdString();
    BusyCommands commands;
    remote::CommandBus service(commands);
    ASSERT_TRUE(service.serve(bus.connect(), [] {}));
    // Published before the command starts, since the child's output is compared with this status.
    service.publishStatus(recordingStatus());

    QProcess command, status;
    for (QProcess* client : {&command, &status})
        client->setProcessEnvironment(bus.childEnvironment());
    // The status is asked once the program is in the command's loop, which it
    // leaves only when the status has been printed: never, were the status to
    // wait for the command's end.
    commands.whileBusy = [&] { status.start(VELDORAN_DDE, {"--status"}); };
    // Both clients must have ended, or the "gave up" note must be there. The note gets the nested
    // loop to end when the status is not answered, and then fails the final comparison of calls.
    commands.busyUntil = [&] {
        return (status.state() == QProcess::NotRunning && command.state() == QProcess::NotRunning) ||
               commands.calls.contains("gave up");
    };
    QTimer::singleShot(20000, [&] { commands.calls << "gave up"; });
    command.start(VELDORAN_DDE, {"STARTRECORD"});
    // Longer than the 20 s of the "gave up" timer: while the nested loop runs inside
    // processEvents, this deadline is not checked, so the timer has to end that loop first.
    const QDeadlineTimer deadline(25000);
    while (!commands.calls.contains("startRecord returned") && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    // Checked first because an exit code means something only once the process has ended.
    ASSERT_EQ(status.state(), QProcess::NotRunning);
    EXPECT_EQ(status.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(status.readAllStandardError()), QString());
    EXPECT_TRUE(QString::fromUtf8(status.readAllStandardOutput()).startsWith("Recording=true\nCurrentLog=/home/ann/"));
    // The exact list also shows that the command ran once, to its end, and that the status request
    // added no call.
    EXPECT_EQ(commands.calls, QStringList({"startRecord", "startRecord returned"}));
}

} // namespace
