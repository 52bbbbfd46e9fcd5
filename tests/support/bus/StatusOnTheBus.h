#pragma once
// What the tests of the status on the bus share: reading the properties of
// org.veldoran.Status as a client does, and recording the PropertiesChanged
// signals a client sees.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <ostream>
#include <vector>

// Failure messages show a property's value as text.
inline void PrintTo(const QVariant& value, std::ostream* os)
{
    *os << value.typeName() << ' ' << value.toString().toStdString();
}

// GetAll of org.veldoran.Status on org.veldoran.VELDORAN /VELDORAN, asked on
// `from` while this thread serves; empty when the call failed (`error` then
// says why).
QVariantMap statusProperties(QDBusConnection& from, QString* error = nullptr);

// The PropertiesChanged signals of org.veldoran.Status on /VELDORAN that a
// connection receives, in the order they come (they come through the event
// loop).
class StatusSignals : public QObject {
    Q_OBJECT
public:
    explicit StatusSignals(QDBusConnection connection);
    bool listening() const { return listening_; }

    // Each signal's changed properties.
    const std::vector<QVariantMap>& changes() const { return changes_; }
    // The values announced for `name`, in order.
    QVariantList valuesOf(const QString& name) const;
    // The signature of each signal's arguments ("sa{sv}as").
    const QStringList& signatures() const { return signatures_; }

private slots:
    void take(const QDBusMessage& message);

private:
    QDBusConnection connection_;
    bool listening_ = false;
    std::vector<QVariantMap> changes_;
    QStringList signatures_;
};
