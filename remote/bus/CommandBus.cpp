#include "remote/bus/CommandBus.h"

#include "remote/bus/StatusAdaptor.h"

#include "platform/ascii/AsciiText.h"
#include "platform/debug/DebugOutput.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QScopeGuard>

namespace remote {

// The interface names below must stay equal to kDdeInterface and
// kProgramInterface: Q_CLASSINFO takes only a literal.
class CommandBus::DdeAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.veldoran.Dde")
public:
    explicit DdeAdaptor(CommandBus* owner) : QDBusAbstractAdaptor(owner), owner_(owner) {}

public slots:
    // Replies with no value as soon as the request is here, before the command
    // runs: a command can keep the program in a message box for longer than a
    // client waits, and the reply only tells the client that the program has
    // the command. The text decides nothing about the reply.
    void Execute(const QString& command)
    {
        owner_->answerOnReceipt();
        owner_->LinkExecute(command);
    }

private:
    CommandBus* owner_;
};

class CommandBus::ProgramAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.veldoran.Program")
public:
    explicit ProgramAdaptor(CommandBus* owner) : QDBusAbstractAdaptor(owner), owner_(owner) {}

public slots:
    void Activate()
    {
        if (owner_->activate_)
            owner_->activate_();
    }

private:
    CommandBus* owner_;
};

CommandBus::CommandBus(Commands& commands, QObject* parent)
    : QObject(parent), commands_(commands), status_(new StatusAdaptor(this))
{
    // Adaptors belong to the object from its construction; the bus finds them
    // as its children when the object is registered.
    new DdeAdaptor(this);
    new ProgramAdaptor(this);
}

CommandBus::~CommandBus()
{
    if (!serving_)
        return;
    // The name goes with the object: left behind, it would lead callers to a
    // name with nothing served under it instead of "not running".
    QDBusConnection bus(connectionName_);
    bus.unregisterObject(objectPathForTopic(QString::fromLatin1(kTopic)));
    bus.unregisterService(busNameForService(QString::fromLatin1(kServiceName)));
}

bool CommandBus::serve(QDBusConnection bus, std::function<void()> activate)
{
    const QString busName = busNameForService(QString::fromLatin1(kServiceName));
    const QString path = objectPathForTopic(QString::fromLatin1(kTopic));
    if (serving_)
        return connectionName_ == bus.name();
    if (!bus.isConnected()) {
        debug::write("There is no session bus; other programs cannot send commands to this copy\n");
        return false;
    }
    activate_ = std::move(activate);
    if (!bus.registerObject(path, this, QDBusConnection::ExportAdaptors)) {
        debug::write("The object " + path.toStdString() + " is already served on this connection\n");
        return false;
    }
    // Without queueing or replacement: the name is ours now or not at all.
    if (!bus.registerService(busName)) {
        bus.unregisterObject(path);
        debug::write("The bus name " + busName.toStdString() + " is taken; this copy cannot be reached on the bus\n");
        return false;
    }
    connectionName_ = bus.name();
    serving_ = true;
    return true;
}

void CommandBus::publishStatus(const core::LoggerStatus& status)
{
    const QDBusConnection bus(connectionName_);
    status_->publish(status, serving_ ? &bus : nullptr, objectPathForTopic(QString::fromLatin1(kTopic)));
}

const core::LoggerStatus& CommandBus::status() const
{
    return status_->status();
}

void CommandBus::answerOnReceipt()
{
    // The bus gives a request's context to the object that the adaptor serves.
    if (!calledFromDBus())
        return;
    setDelayedReply(true);
    connection().send(message().createReply());
}

void CommandBus::LinkExecute(const QString& command)
{
    pending_.push_back(command);
    // A request that arrives while a command runs (in its message box, or
    // while it lets waiting events run) waits for that command to end, so each
    // command runs to its end before the next, in the order they came.
    if (carryingOut_)
        return;
    carryingOut_ = true;
    const auto done = qScopeGuard([this] { carryingOut_ = false; });
    while (!pending_.empty()) {
        const QString next = std::move(pending_.front());
        pending_.pop_front();
        carryOut(next);
    }
}

void CommandBus::carryOut(const QString& command)
{
    // Only the ASCII letters fold: Unicode upper-casing would turn letters that
    // are no command letters into some (the long s into S, the st ligatures into
    // ST). Only the blank is removed: a tab, a line end or a no-break space stays
    // and makes the text match no command.
    const std::string upper = ascii::upper(command.toStdString());
    const std::string_view text = ascii::trim(upper, " ");

    if (text == "STARTRECORD")
        commands_.startRecord();
    else if (text == "STOPRECORD")
        commands_.stopRecord();
    else if (text == "STARTPLAY")
        commands_.playerCommand(QStringLiteral("PLAY"));
    else if (text == "STOPPLAY")
        commands_.playerCommand(QStringLiteral("CLOSE"));
}

} // namespace remote

#include "CommandBus.moc"
