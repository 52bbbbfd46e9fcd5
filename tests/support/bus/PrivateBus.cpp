/*
 * Starts a dbus-daemon on a socket in a temporary folder, takes its address from the first line it
 * prints, and passes that address to this process's connections and to the environment of child
 * processes. The two free functions keep this thread's events running while a call or a child is
 * pending, because the service that must answer may live on this same thread. A failed start
 * leaves the address empty, so check it before connecting.
 */
#include "tests/support/bus/PrivateBus.h"

#include "tests/support/EventLoop.h"

#include <QCoreApplication>
#include <QDBusPendingCall>
#include <QDeadlineTimer>

PrivateBus::PrivateBus()
{
    if (!dir_.isValid()) {
        error_ = "no temporary folder";
        return;
    }
    daemon_.setProgram("dbus-daemon");
    daemon_.setArguments({"--session", "--nofork", "--address=unix:path=" + dir_.filePath("bus"),
                          "--print-address=1"});
    daemon_.start(QIODevice::ReadOnly);
    if (!daemon_.waitForStarted(5000)) {
        error_ = "dbus-daemon did not start: " + daemon_.errorString();
        return;
    }
    // The daemon prints its address once it listens.
    QByteArray out;
    const QDeadlineTimer deadline(10000);
    // Waits in slices of at most 100 ms, so a daemon that exits early ends the loop before the 10
    // s are up, and an address that arrives in pieces is put together.
    while (!out.contains('\n') && !deadline.hasExpired() && daemon_.state() == QProcess::Running)
        if (daemon_.waitForReadyRead(100))
            out += daemon_.readAllStandardOutput();
    if (!out.contains('\n')) {
        error_ = "dbus-daemon printed no address: " + QString::fromLocal8Bit(daemon_.readAllStandardError());
        return;
    }
    address_ = QString::fromUtf8(out.left(out.indexOf('\n'))).trimmed();
}

PrivateBus::~PrivateBus()
{
    // Qt keeps named connections in a table for the whole process, so they have to be dropped by
    // name, and while the daemon still runs.
    for (const QString& name : connections_)
        QDBusConnection::disconnectFromBus(name);
    if (daemon_.state() == QProcess::NotRunning)
        return;
    daemon_.terminate(); // SIGTERM to the daemon's pid
    if (!daemon_.waitForFinished(5000)) {
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
}

QDBusConnection PrivateBus::connect()
{
    // Static because connection names are shared by the whole process: connectToBus with a name
    // already in use gives back the old connection, possibly one to another bus.
    static int serial = 0;
    const QString name = QString("private-bus-%1").arg(++serial);
    connections_ << name;
    return QDBusConnection::connectToBus(address_, name);
}

QProcessEnvironment PrivateBus::childEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", address_);
    env.remove("DISPLAY");
    env.remove("DBUS_STARTER_ADDRESS");
    return env;
}

QDBusMessage callWhileServing(QDBusConnection& from, const QDBusMessage& call)
{
    QDBusPendingCall pending = from.asyncCall(call, 10000);
    // One second longer than the call's own timeout, so an unanswered call normally finishes with
    // its own error and the reply made below is only the fallback.
    testsupport::runUntil([&] { return pending.isFinished(); }, 11000);
    if (!pending.isFinished())
        return call.createErrorReply(QDBusError::NoReply, "no reply within 10 s");
    return pending.reply();
}

ChildRun runWhileServing(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(program, args);
    ChildRun run;
    if (!child.waitForStarted(5000)) {
        run.err = "did not start: " + child.errorString();
        return run;
    }
    const QDeadlineTimer deadline(15000);
    while (child.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        child.waitForFinished(5);
    }
    if (child.state() != QProcess::NotRunning) {
        // A killed child keeps finished false and exitCode -1, but what it printed until then is
        // still collected below.
        child.kill();
        child.waitForFinished(5000);
    } else {
        run.finished = child.exitStatus() == QProcess::NormalExit;
        run.exitCode = child.exitCode();
    }
    run.out = QString::fromUtf8(child.readAllStandardOutput());
    run.err = QString::fromUtf8(child.readAllStandardError());
    return run;
}
