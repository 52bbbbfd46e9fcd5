#pragma once
// A session bus of the test's own: a dbus-daemon with the session bus's
// configuration, listening on a socket in a temporary folder, started when the
// object is made and stopped by its pid when it goes. The tests never touch the
// bus of the desktop they run in.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon did not start; then error() says why.
    const QString& address() const { return address_; }
    const QString& error() const { return error_; }

    // A new connection of this process to the bus, closed before the bus stops.
    QDBusConnection connect();

    // The environment for a child process that is to find this bus as its
    // session bus (and no display to start another one from).
    QProcessEnvironment childEnvironment() const;

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    QString error_;
    QStringList connections_;
};

// Sends `call` on `from` and runs this thread's events until the reply comes,
// so that a service served on this same thread can answer it. Gives an error
// reply after 10 s.
QDBusMessage callWhileServing(QDBusConnection& from, const QDBusMessage& call);

// What a child process did.
struct ChildRun {
    bool finished = false; // false: still running after 15 s, then killed
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs `program` with `env` and this thread's events running meanwhile, so that
// a service served on this thread answers the child.
ChildRun runWhileServing(const QString& program, const QStringList& args, const QProcessEnvironment& env);
