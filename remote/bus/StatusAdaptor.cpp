/*
 * Keeps the logger status published last and answers the property getters from that copy.
 * Publishing replaces the copy first and then, if a bus is given and something differs, sends one
 * signal with the new values. That order matters because the signal's values are read back through
 * the getters.
 */
#include "remote/bus/StatusAdaptor.h"

#include "remote/bus/BusNames.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace remote {

StatusAdaptor::StatusAdaptor(QObject* served) : QDBusAbstractAdaptor(served) {}

QStringList StatusAdaptor::alarms() const
{
    QStringList names;
    for (const std::string& name : status_.alarms)
        names << QString::fromStdString(name);
    return names;
}

void StatusAdaptor::publish(const core::LoggerStatus& status, const QDBusConnection* bus, const QString& path)
{
    const core::LoggerStatus before = status_;
    status_ = status;
    if (!bus || status == before)
        return;
    QVariantMap changed;
    // `now` and `then` decide whether the property is listed, while `value` comes from the getter,
    // so the signal carries the same type as a property read. If LogCount alone goes from 4 to 5,
    // the map holds just LogCount = 5.
    const auto note = [&](const char* name, auto now, auto then, QVariant value) {
        if (now != then)
            changed.insert(QString::fromLatin1(name), value);
    };
    note("Recording", status.recording, before.recording, recording());
    note("CurrentLog", status.currentLog, before.currentLog, currentLog());
    note("RecordingDrive", status.recordingDrive, before.recordingDrive, recordingDrive());
    note("LogStarted", status.logStarted, before.logStarted, logStarted());
    note("SecondsAvailable", status.secondsAvailable, before.secondsAvailable, secondsAvailable());
    note("FramesLost", status.framesLost, before.framesLost, framesLost());
    note("LogCount", status.logCount, before.logCount, logCount());
    note("Peak", status.peak, before.peak, peak());
    note("SilentSeconds", status.silentSeconds, before.silentSeconds, silentSeconds());
    note("InputOk", status.inputOk, before.inputOk, inputOk());
    note("Alarms", status.alarms, before.alarms, alarms());
    QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The last argument names properties that changed without their value being sent; it is empty
    // because each change carries its value.
    signal << QString::fromLatin1(kStatusInterface) << changed << QStringList();
    bus->send(signal);
}

} // namespace remote
