/*
 * Reads the status with one GetAll call and records later changes through a slot, which runs only
 * while the event loop does.
 */
#include "tests/support/bus/StatusOnTheBus.h"

#include "tests/support/bus/PrivateBus.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>

QVariantMap statusProperties(QDBusConnection& from, QString* error)
{
    QDBusMessage call = QDBusMessage::createMethodCall("org.veldoran.VELDORAN", "/VELDORAN",
                                                       "org.freedesktop.DBus.Properties", "GetAll");
    call << QString("org.veldoran.Status");
    const QDBusMessage reply = callWhileServing(from, call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        if (error)
            *error = reply.errorName() + ": " + reply.errorMessage();
        return {};
    }
    // QtDBus delivers an a{sv} argument still packed in a QDBusArgument; toMap() on it would give
    // an empty map.
    return qdbus_cast<QVariantMap>(reply.arguments().at(0));
}

StatusSignals::StatusSignals(QDBusConnection connection) : connection_(connection)
{
    // The empty service name accepts the signal from any sender. Signals sent before this point
    // are not recorded.
    listening_ = connection_.connect(QString(), "/VELDORAN", "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                     this, SLOT(take(QDBusMessage)));
}

QVariantList StatusSignals::valuesOf(const QString& name) const
{
    QVariantList values;
    // A signal without `name` adds nothing, so positions here need not match those in changes().
    for (const QVariantMap& change : changes_)
        if (change.contains(name))
            values << change.value(name);
    return values;
}

void StatusSignals::take(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    // The subscription covers the path for every interface, so the interface named in the first
    // argument is checked here. Both lists grow together and share their indexes.
    if (args.size() != 3 || args.at(0).toString() != "org.veldoran.Status")
        return;
    signatures_ << message.signature();
    changes_.push_back(qdbus_cast<QVariantMap>(args.at(1)));
}
