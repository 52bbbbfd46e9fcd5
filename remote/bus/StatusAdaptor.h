#pragma once
// The interface org.veldoran.Status of the command service's object: the
// running logger's status (core::LoggerStatus) as read-only D-Bus properties,
// read with org.freedesktop.DBus.Properties Get and GetAll, and announced by
// its PropertiesChanged signal, which carries the values that changed.
//
//   Recording b   CurrentLog s   RecordingDrive s   LogStarted x
//   SecondsAvailable x   FramesLost t   LogCount u   Peak d   SilentSeconds u
//   InputOk b   Alarms as
//
// The values are the last ones published: a request is answered from them at
// once, on the object's thread as the command requests are, without asking the
// logger anything.

#include "core/LoggerStatus.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QString>
#include <QStringList>

namespace remote {

class StatusAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    // Must stay equal to kStatusInterface (remote/bus/BusNames.h): Q_CLASSINFO
    // takes only a literal.
    Q_CLASSINFO("D-Bus Interface", "org.veldoran.Status")
    Q_PROPERTY(bool Recording READ recording)
    Q_PROPERTY(QString CurrentLog READ currentLog)
    Q_PROPERTY(QString RecordingDrive READ recordingDrive)
    Q_PROPERTY(qlonglong LogStarted READ logStarted)
    Q_PROPERTY(qlonglong SecondsAvailable READ secondsAvailable)
    Q_PROPERTY(qulonglong FramesLost READ framesLost)
    Q_PROPERTY(uint LogCount READ logCount)
    Q_PROPERTY(double Peak READ peak)
    Q_PROPERTY(uint SilentSeconds READ silentSeconds)
    Q_PROPERTY(bool InputOk READ inputOk)
    Q_PROPERTY(QStringList Alarms READ alarms)
public:
    explicit StatusAdaptor(QObject* served);

    // Takes `status` as the values served; when the object is served on `bus`
    // at `path`, one PropertiesChanged signal carries those that changed.
    void publish(const core::LoggerStatus& status, const QDBusConnection* bus, const QString& path);
    const core::LoggerStatus& status() const { return status_; }

    bool recording() const { return status_.recording; }
    QString currentLog() const { return QString::fromStdString(status_.currentLog); }
    QString recordingDrive() const { return QString::fromStdString(status_.recordingDrive); }
    qlonglong logStarted() const { return status_.logStarted; }
    qlonglong secondsAvailable() const { return status_.secondsAvailable; }
    qulonglong framesLost() const { return status_.framesLost; }
    uint logCount() const { return status_.logCount; }
    double peak() const { return status_.peak; }
    uint silentSeconds() const { return status_.silentSeconds; }
    bool inputOk() const { return status_.inputOk; }
    QStringList alarms() const;

private:
    core::LoggerStatus status_;
};

} // namespace remote
