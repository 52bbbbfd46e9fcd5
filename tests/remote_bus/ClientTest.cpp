// veldoran-dde run as a child process against the private bus: what it delivers,
// its exit status and its one line on standard error.

#include "remote/bus/CommandBus.h"
#include "tests/remote_bus/QtPrinters.h"
#include "tests/remote_bus/RecordingCommands.h"
#include "tests/support/bus/PrivateBus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

struct ClientCase {
    QStringList args;
    int exitCode;
    QString err;          // the whole standard error
    QStringList calls;    // reached in the served program
};

std::string shown(const QStringList& args)
{
    return ("veldoran-dde " + args.join(' ')).toStdString();
}

class Client : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus.address().isEmpty()) << bus.error().toStdString();
        server = bus.connect();
        ASSERT_TRUE(server.isConnected());
    }

    void serve() { ASSERT_TRUE(service.serve(server, [] {})); }

    ChildRun run(const QStringList& args) { return runWhileServing(VELDORAN_DDE, args, bus.childEnvironment()); }

    void check(const ClientCase& c)
    {
        SCOPED_TRACE(shown(c.args));
        commands.calls.clear();
        const ChildRun result = run(c.args);
        ASSERT_TRUE(result.finished) << result.err.toStdString();
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, QString());
        EXPECT_EQ(commands.calls, c.calls);
    }

    PrivateBus bus;
    QDBusConnection server{QString()};
    RecordingCommands commands;
    remote::CommandBus service{commands};
};

TEST_F(Client, deliversTheCommandAndExitsZeroOnceTheProgramHasIt)
{
    serve();
    const std::vector<ClientCase> cases = {
        {{"startrecord"}, 0, "", {"startRecord"}},
        {{"--service", "VELDORAN", "--topic", "VELDORAN", "STOPRECORD"}, 0, "", {"stopRecord"}},
        {{"--topic", "VELDORAN", " StopPlay "}, 0, "", {"player CLOSE"}},
        {{"--", "STARTPLAY"}, 0, "", {"player PLAY"}},
        // Received and ignored by the program: still delivered.
        {{"START RECORD"}, 0, "", {}},
        {{""}, 0, "", {}},
        {{"--", "--service"}, 0, "", {}},
        {{"--", "--status"}, 0, "", {}},
        {{"-"}, 0, "", {}},
    };
    for (const ClientCase& c : cases)
        check(c);
}

TEST_F(Client, aCommandThatIsNoTextIsDeliveredAsTheBusCarriesItAndIgnored)
{
    // Bytes that are not UTF-8 cannot go on the bus as they are: each goes as
    // U+FFFD, so the text is delivered and matches no command.
    serve();
    for (const char* bytes : {"\\377", "STARTRECORD\\377", "\\303STARTRECORD"}) {
        SCOPED_TRACE(bytes);
        commands.calls.clear();
        const ChildRun result = runWhileServing(
            "/bin/sh", {"-c", QString("exec \"$0\" \"$(printf '%1')\"").arg(bytes), VELDORAN_DDE},
            bus.childEnvironment());
        ASSERT_TRUE(result.finished) << result.err.toStdString();
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, QString());
        EXPECT_TRUE(commands.calls.isEmpty()) << commands.calls.join(", ").toStdString();
    }
}

TEST_F(Client, serviceAndTopicNameTheObjectThatGetsTheCommand)
{
    // The same object also served under another service and topic.
    QDBusConnection other = bus.connect();
    ASSERT_TRUE(other.registerObject("/SECOND", &service, QDBusConnection::ExportAdaptors));
    ASSERT_TRUE(other.registerService("org.veldoran.OTHER_1"));
    const std::vector<ClientCase> cases = {
        {{"--service", "OTHER_1", "--topic", "SECOND", "STARTPLAY"}, 0, "", {"player PLAY"}},
        {{"--topic", "SECOND", "--service", "OTHER_1", "STOPPLAY"}, 0, "", {"player CLOSE"}},
        {{"--service", "OTHER_1", "STARTRECORD"}, 1, "veldoran-dde: OTHER_1 serves no topic VELDORAN\n", {}},
        {{"--service", "OTHER_1", "--topic", "2ND", "STARTRECORD"}, 1, "veldoran-dde: OTHER_1 serves no topic 2ND\n",
         {}},
        {{"--topic", "SECOND", "STARTRECORD"}, 1, "veldoran-dde: no VELDORAN is running\n", {}},
    };
    for (const ClientCase& c : cases)
        check(c);
}

TEST_F(Client, saysSoWhenNoProgramServesTheService)
{
    const QString longest(242, 'L'); // "org.veldoran." and this: 255 characters
    const std::vector<ClientCase> cases = {
        {{"STARTRECORD"}, 1, "veldoran-dde: no VELDORAN is running\n", {}},
        {{"--service", "OTHER", "STARTRECORD"}, 1, "veldoran-dde: no OTHER is running\n", {}},
        {{"--service", longest, "X"}, 1, "veldoran-dde: no " + longest + " is running\n", {}},
    };
    for (const ClientCase& c : cases)
        check(c);
}

// A socket file that nothing listens on any more, as a crashed bus leaves it.
bool makeStaleSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    if (name.size() >= qsizetype(sizeof address.sun_path)) {
        ::close(fd);
        return false;
    }
    std::copy(name.begin(), name.end(), address.sun_path);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

TEST(ClientWithoutBus, saysThereIsNoSessionBus)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(makeStaleSocket(dir.filePath("stale")));
    QDir().mkpath(dir.filePath("runtime"));
    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    base.remove("DISPLAY"); // nothing to start a bus for
    base.remove("DBUS_STARTER_ADDRESS");
    base.insert("XDG_RUNTIME_DIR", dir.filePath("runtime")); // holds no bus socket

    struct Case {
        const char* what;
        QString address; // empty: not set at all
    };
    const Case cases[] = {
        {"a socket that does not exist", "unix:path=" + dir.filePath("missing")},
        {"a socket nobody listens on", "unix:path=" + dir.filePath("stale")},
        {"an address that does not parse", "nonsense"},
        {"no address", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment env = base;
        if (c.address.isEmpty())
            env.remove("DBUS_SESSION_BUS_ADDRESS");
        else
            env.insert("DBUS_SESSION_BUS_ADDRESS", c.address);
        const ChildRun result = runWhileServing(VELDORAN_DDE, {"STARTRECORD"}, env);
        ASSERT_TRUE(result.finished) << result.err.toStdString();
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "veldoran-dde: no session bus\n");
    }
}

TEST_F(Client, refusesABadServiceOrTopicNameWithoutSendingAnything)
{
    serve();
    const char* serviceRule = "letters, digits and _ only, not beginning with a digit\n";
    const char* topicRule = "letters, digits and _ only\n";
    const struct {
        const char* option;
        QString name;
        QString message;
    } cases[] = {
        {"--service", "1VELDORAN", QString("veldoran-dde: bad service name \"1VELDORAN\": ") + serviceRule},
        {"--service", "veldoran.VELDORAN", QString("veldoran-dde: bad service name \"veldoran.VELDORAN\": ") + serviceRule},
        {"--service", "", QString("veldoran-dde: bad service name \"\": ") + serviceRule},
        {"--service", "A-B", QString("veldoran-dde: bad service name \"A-B\": ") + serviceRule},
        {"--service", "VELD RAN", QString("veldoran-dde: bad service name \"VELD RAN\": ") + serviceRule},
        {"--service", QString::fromUtf8("VELDÖRAN"), QString::fromUtf8("veldoran-dde: bad service name \"VELDÖRAN\": ") + serviceRule},
        {"--service", "A\nB", QString("veldoran-dde: bad service name \"A?B\": ") + serviceRule},
        {"--service", QString(243, 'L'),
         "veldoran-dde: bad service name \"" + QString(243, 'L') + "\": longer than 242 characters\n"},
        {"--topic", "VELDORAN/X", QString("veldoran-dde: bad topic name \"VELDORAN/X\": ") + topicRule},
        {"--topic", "/VELDORAN", QString("veldoran-dde: bad topic name \"/VELDORAN\": ") + topicRule},
        {"--topic", "", QString("veldoran-dde: bad topic name \"\": ") + topicRule},
        {"--topic", "A.B", QString("veldoran-dde: bad topic name \"A.B\": ") + topicRule},
        {"--topic", "..", QString("veldoran-dde: bad topic name \"..\": ") + topicRule},
    };
    for (const auto& c : cases)
        check({{c.option, c.name, "STARTRECORD"}, 2, c.message, {}});
}

TEST_F(Client, aUsageErrorPrintsTheUsageLine)
{
    serve();
    const QString usage = "usage: veldoran-dde [--service NAME] [--topic NAME] COMMAND\n";
    const QStringList cases[] = {
        {},
        {"STARTRECORD", "STOPRECORD"},
        {"--service"},
        {"--topic"},
        {"--service", "VELDORAN"},
        {"STARTRECORD", "--topic"},
        {"--bogus", "STARTRECORD"},
        {"-x"},
        {"--"},
        {"--", "STARTRECORD", "STOPRECORD"},
        // The status takes the command's place: not both.
        {"--status", "STARTRECORD"},
        {"STARTRECORD", "--status"},
        {"--status", "--status"},
        {"--status", "--", "STARTRECORD"},
        // The thresholds belong to --check: a command's usage error is its own.
        {"-w", "5", "STARTRECORD"},
        {"--status", "-c", "10"},
        {"-w"},
    };
    for (const QStringList& args : cases)
        check({args, 2, usage, {}});
}

TEST_F(Client, helpAndVersionAnswerOnStandardOutputAndSendNothing)
{
    serve();
    const QString help = "usage: veldoran-dde [--service NAME] [--topic NAME] COMMAND\n"
                         "       veldoran-dde [--service NAME] [--topic NAME] --status\n"
                         "       veldoran-dde [--service NAME] [--topic NAME] --check [-w SECONDS] [-c SECONDS]\n"
                         "       veldoran-dde --help | --version\n";
    const QString version = "veldoran-dde " VELDORAN_VERSION "\n";
    const struct {
        QStringList args;
        QString outStart;
    } cases[] = {
        {{"--help"}, help},
        {{"-h"}, help},
        {{"--help", "STARTRECORD"}, help},
        {{"--service", "OTHER", "--topic", "T", "--help"}, help},
        {{"--check", "-w", "5", "--help"}, help},
        {{"--version"}, version},
        {{"STOPRECORD", "--version"}, version},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shown(c.args));
        commands.calls.clear();
        const ChildRun result = run(c.args);
        ASSERT_TRUE(result.finished) << result.err.toStdString();
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, QString());
        EXPECT_TRUE(result.out.startsWith(c.outStart)) << result.out.toStdString();
        EXPECT_EQ(commands.calls, QStringList());
    }
    // After "--" and as a name they are no options: a command, a service.
    check({{"--", "--help"}, 0, "", {}});
    check({{"--service", "--help", "STARTRECORD"}, 2,
           "veldoran-dde: bad service name \"--help\": letters, digits and _ only, not beginning with a digit\n", {}});
}

// A command is answered as soon as the program has it, not once it has been
// carried out: a command that keeps the program in a message box for longer
// than the client waits is still delivered. A command arriving meanwhile waits
// its turn, and the commands run in the order they came, each to its end.
TEST(ClientOfABusyProgram, isAnsweredOnReceiptAndCommandsKeepTheirOrder)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << bus.error().toStdString();
    BusyCommands commands;
    remote::CommandBus service(commands);
    ASSERT_TRUE(service.serve(bus.connect(), [] {}));

    QProcess first, second;
    for (QProcess* client : {&first, &second})
        client->setProcessEnvironment(bus.childEnvironment());
    // The second command is sent while the first is busy, which it stays until
    // both clients have ended: beyond the client's 5 s when an answer waits for
    // its command to be carried out.
    commands.whileBusy = [&] { second.start(VELDORAN_DDE, {"STOPRECORD"}); };
    commands.busyUntil = [&] {
        return first.state() == QProcess::NotRunning && second.state() == QProcess::NotRunning;
    };
    first.start(VELDORAN_DDE, {"STARTRECORD"});
    const QDeadlineTimer deadline(20000);
    while (!commands.calls.contains("stopRecord") && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    for (QProcess* client : {&first, &second}) {
        ASSERT_EQ(client->state(), QProcess::NotRunning);
        EXPECT_EQ(client->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(client->exitCode(), 0) << (client == &first ? "first" : "second");
        EXPECT_EQ(QString::fromUtf8(client->readAllStandardError()), QString());
    }
    EXPECT_EQ(commands.calls, QStringList({"startRecord", "startRecord returned", "stopRecord"}));
}

TEST_F(Client, givesUpOnAProgramThatDoesNotAnswer)
{
    serve();
    // This thread runs no events while the client waits, so the request is
    // never answered: the program is busy or hung.
    QProcess client;
    client.setProcessEnvironment(bus.childEnvironment());
    client.start(VELDORAN_DDE, {"STARTRECORD"});
    ASSERT_TRUE(client.waitForFinished(15000));
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(client.readAllStandardError()), "veldoran-dde: VELDORAN did not answer within 5 s\n");
}

} // namespace
