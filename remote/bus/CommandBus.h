#pragma once
// The running program's command service on the D-Bus session bus.
//
// Other programs of the user's desktop session send command texts here, as
// execute requests to the object of a topic under a service name:
//
//   bus name    org.veldoran.VELDORAN        (from the service name "VELDORAN")
//   object      /VELDORAN                    (from the topic "VELDORAN")
//   interface   org.veldoran.Dde      Execute(s command) -> ()
//   interface   org.veldoran.Program  Activate() -> ()
//   interface   org.veldoran.Status   read-only properties (StatusAdaptor.h)
//
// Execute carries out the four commands that the window's buttons, the trigger
// inputs and the player also carry out, through the same Commands; it is
// answered as soon as the request arrives, so the reply means "received", and
// the command runs after. Activate is what a second copy of the program calls
// to bring this one to the front. The status properties are served from the
// last status published, so a monitoring request is answered as a command is,
// whatever the logger is doing.
//
// Only the user's own session bus reaches the service (the bus's default
// policy, which lets only the user's own programs connect to it); no other
// transport is opened, and the status goes over the same connection. The command text is only compared
// with the four command names, never run or used as a file name.

#include "core/LoggerStatus.h"
#include "remote/bus/BusNames.h"
#include "remote/Commands.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>

namespace remote {

class StatusAdaptor;

// "VELDORAN" -> "org.veldoran.VELDORAN"; "VELDORAN" -> "/VELDORAN".
inline QString busNameForService(const QString& service)
{
    return QString::fromLatin1(kBusNamePrefix) + service;
}
inline QString objectPathForTopic(const QString& topic)
{
    return QStringLiteral("/") + topic;
}

class CommandBus : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    explicit CommandBus(Commands& commands, QObject* parent = nullptr);
    ~CommandBus() override;

    // Serves the topic's object with both interfaces on `bus` and takes the
    // service's bus name. `activate` runs for each Activate request. False, with
    // a line on the debug channel, when the connection is not connected or the
    // object path or the name is already taken (another copy serves it); then
    // nothing stays registered. Requests are delivered on the thread that owns
    // this object, one at a time, as other events of its event loop. Called
    // again once serving: true for the same connection, false for another.
    bool serve(QDBusConnection bus, std::function<void()> activate);

    // One execute request: the text with its ASCII letters in upper case (no
    // other letter folds) and blanks (' ' only) removed at both ends, compared
    // as a whole, in this order, with "STARTRECORD", "STOPRECORD", "STARTPLAY"
    // and "STOPPLAY"; any other text does nothing.
    // Carried out before this returns, unless it arrives while an earlier
    // request's command is still running (from a nested event loop): then it
    // is queued and runs when that one has ended, in the order of arrival.
    void LinkExecute(const QString& command);

    // The logger's status as org.veldoran.Status serves it from now on; once
    // serving, a PropertiesChanged signal announces what changed.
    void publishStatus(const core::LoggerStatus& status);
    const core::LoggerStatus& status() const;

private:
    class DdeAdaptor;
    class ProgramAdaptor;

    // Replies to the execute request being delivered, if it came over the bus.
    void answerOnReceipt();
    void carryOut(const QString& command);

    Commands& commands_;
    StatusAdaptor* status_;
    std::function<void()> activate_;
    // The connection served, for releasing the name when this object goes.
    QString connectionName_;
    bool serving_ = false;
    // Requests not carried out yet, and whether one is being carried out.
    std::deque<QString> pending_;
    bool carryingOut_ = false;
};

} // namespace remote
