// The command service: which operation each execute text reaches, directly and
// over a real bus; Activate; owning and releasing the bus name.

#include "platform/debug/DebugOutput.h"
#include "remote/bus/CommandBus.h"
#include "tests/remote_bus/CommandCases.h"
#include "tests/remote_bus/QtPrinters.h"
#include "tests/remote_bus/RecordingCommands.h"
#include "tests/remote_bus/ServedCommandBus.h"
#include "tests/support/bus/PrivateBus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QStandardPaths>
#include <QThread>

#include <memory>

namespace {

// Builds the message without sending it. The QString goes as a D-Bus string, the argument type
// that Execute accepts.
QDBusMessage executeCall(const QString& text)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kBusName, kPath, "org.veldoran.Dde", "Execute");
    call << text;
    return call;
}

QString describe(const QDBusMessage& reply)
{
    return reply.errorName() + ": " + reply.errorMessage();
}

TEST(LinkExecute, matchesWholeCommandsInUpperCaseWithBlanksTrimmed)
{
    // Calls the slot directly, with no bus involved. A new recorder and service for each case keep
    // one text's calls out of the next comparison.
    for (const CommandCase& c : commandCases()) {
        SCOPED_TRACE(("text \"" + c.text + "\"").toStdString());
        RecordingCommands commands;
        remote::CommandBus service(commands);
        service.LinkExecute(c.text);
        EXPECT_EQ(commands.calls, c.calls);
    }
}

TEST(LinkExecute, carriesOutEveryRequestOfASequence)
{
    RecordingCommands commands;
    remote::CommandBus service(commands);
    for (const char* text : {"STOPPLAY", "STARTPLAY", "STARTRECORD", "STARTRECORD", "nonsense", "STOPRECORD"})
        service.LinkExecute(text);
    // Six texts leave five calls: "nonsense" records nothing, and the repeated STARTRECORD is
    // recorded twice, so repeats are not merged.
    EXPECT_EQ(commands.calls,
              QStringList({"player CLOSE", "player PLAY", "startRecord", "startRecord", "stopRecord"}));
}

TEST_F(ServedCommandBus, executeRequestsReachTheSameOperationsAndAreAnswered)
{
    for (const CommandCase& c : commandCases()) {
        SCOPED_TRACE(("text \"" + c.text + "\"").toStdString());
        // The recorder belongs to the fixture and is shared by all the cases, so it must be
        // emptied before each one.
        commands.calls.clear();
        const QDBusMessage reply = callWhileServing(client, executeCall(c.text));
        // An ignored text must also get a normal reply, so the caller cannot tell from the answer
        // whether a command matched.
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << describe(reply).toStdString();
        EXPECT_TRUE(reply.arguments().isEmpty());
        EXPECT_EQ(commands.calls, c.calls);
    }
}

TEST_F(ServedCommandBus, aLongTextIsAnsweredAndIgnored)
{
    // 100000 letters match no command; the point is that the size alone causes neither an error
    // nor a lost reply.
    const QDBusMessage reply = callWhileServing(client, executeCall(QString(100000, 'S')));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << describe(reply).toStdString();
    EXPECT_TRUE(commands.calls.isEmpty());
}

TEST_F(ServedCommandBus, executeWithAnotherArgumentTypeIsRefusedByTheBusLayer)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kBusName, kPath, "org.veldoran.Dde", "Execute");
    // A QByteArray travels as an array of bytes, not as a string. The content is a valid command,
    // so the error can only come from the type.
    call << QByteArray("STARTRECORD");
    const QDBusMessage reply = callWhileServing(client, call);
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_TRUE(commands.calls.isEmpty());
}

TEST_F(ServedCommandBus, activateRunsTheCallbackOnTheMainThread)
{
    // Activate sits on the same object path as Execute but under another interface.
    const QDBusMessage call = QDBusMessage::createMethodCall(kBusName, kPath, "org.veldoran.Program", "Activate");
    const QDBusMessage reply = callWhileServing(client, call);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << describe(reply).toStdString();
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(activatedOnMainThread);
    // Activation goes to the callback given to serve() and must not reach the recording or player
    // commands.
    EXPECT_TRUE(commands.calls.isEmpty());
}

TEST_F(ServedCommandBus, aSecondCopyAsksTheRunningOneToComeToTheFront)
{
    // The second copy is a separate process that finds the private bus through its environment, so
    // this covers the whole way from program start to the callback.
    const ChildRun run = runWhileServing(ACTIVATE_RUNNING_COPY, {}, bus.childEnvironment());
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(activations, 1);
}

TEST_F(ServedCommandBus, theGdbusCommandOfTheHelpTextStartsRecording)
{
    const QString gdbus = QStandardPaths::findExecutable("gdbus");
    if (gdbus.isEmpty())
        GTEST_SKIP() << "gdbus is not installed";
    const ChildRun run = runWhileServing(gdbus,
                                         {"call", "--session", "--dest", "org.veldoran.VELDORAN", "--object-path",
                                          "/VELDORAN", "--method", "org.veldoran.Dde.Execute", "STARTRECORD"},
                                         bus.childEnvironment());
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // gdbus prints the reply as a tuple, and "()" is the empty one: Execute returns no values.
    EXPECT_EQ(run.out.trimmed(), "()");
    EXPECT_EQ(commands.calls, QStringList({"startRecord"}));
}

TEST_F(ServedCommandBus, aSecondServiceIsRefusedAndTheFirstKeepsTheName)
{
    RecordingCommands otherCommands;
    remote::CommandBus other(otherCommands);
    // Must exist before serve() is called, or the line that reports the refusal would not be
    // captured.
    debug::ScopedCapture debug;
    // bus.connect() gives a connection other than the fixture's, so the name already has an owner
    // when this service asks for it.
    EXPECT_FALSE(other.serve(bus.connect(), [] {}));
    // An ASSERT, since the next check reads lines()[0].
    ASSERT_EQ(debug.lines().size(), 1u);
    EXPECT_NE(debug.lines()[0].find("org.veldoran.VELDORAN"), std::string::npos) << debug.lines()[0];

    // The refused attempt must leave the first service answering, and the command must land in its
    // recorder alone.
    const QDBusMessage reply = callWhileServing(client, executeCall("STARTRECORD"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << describe(reply).toStdString();
    EXPECT_EQ(commands.calls, QStringList({"startRecord"}));
    EXPECT_TRUE(otherCommands.calls.isEmpty());
}

TEST_F(ServedCommandBus, servingAgainOnTheSameConnectionKeepsServing)
{
    // The fixture's service is already being served on this connection, so a repeated call
    // succeeds. Asking for another connection fails, and the call below shows that neither attempt
    // disturbed the first registration.
    EXPECT_TRUE(service->serve(server, [] {}));
    EXPECT_FALSE(service->serve(bus.connect(), [] {}));
    const QDBusMessage reply = callWhileServing(client, executeCall("STOPRECORD"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << describe(reply).toStdString();
    EXPECT_EQ(commands.calls, QStringList({"stopRecord"}));
}

TEST_F(ServedCommandBus, theNameAndObjectGoWithTheServiceAndCanBeServedAgain)
{
    // Destroys only the service. The server connection stays open, so the name has to be given up
    // by the service itself and not by a disconnect.
    service.reset();
    EXPECT_FALSE(client.interface()->isServiceRegistered(kBusName).value());
    // With the name gone the call must end in an error, not in a late delivery to the recorder.
    const QDBusMessage gone = callWhileServing(client, executeCall("STARTRECORD"));
    EXPECT_EQ(gone.type(), QDBusMessage::ErrorMessage);
    EXPECT_TRUE(commands.calls.isEmpty());

    service = std::make_unique<remote::CommandBus>(commands);
    // Serving on the same connection would fail here if the old service had left its object or
    // name registered.
    ASSERT_TRUE(service->serve(server, [] {}));
    const QDBusMessage reply = callWhileServing(client, executeCall("STARTPLAY"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << describe(reply).toStdString();
    EXPECT_EQ(commands.calls, QStringList({"player PLAY"}));
}

TEST(CommandBusServe, failsWithoutABus)
{
    QTemporaryDir dir;
    // The socket path lies in a new, empty folder, so connecting fails at once and no real bus is
    // touched.
    QDBusConnection dead =
        QDBusConnection::connectToBus("unix:path=" + dir.filePath("no-bus-here"), "command-bus-dead-connection");
    ASSERT_FALSE(dead.isConnected());
    RecordingCommands commands;
    remote::CommandBus service(commands);
    debug::ScopedCapture debug;
    EXPECT_FALSE(service.serve(dead, [] {}));
    // Failure is reported by the return value and by exactly one debug line.
    EXPECT_EQ(debug.lines().size(), 1u);
    // QtDBus keeps connections by name for the whole process, so the dead one is removed here.
    QDBusConnection::disconnectFromBus("command-bus-dead-connection");
}

} // namespace
