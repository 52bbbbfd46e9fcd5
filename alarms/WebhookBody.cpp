/*
 * Builds the compact JSON text posted for one alarm change: webhookBody() gathers the figures into
 * an object of their own, then places it beside the change's other fields, the host name and the
 * id from runId().
 */
#include "alarms/WebhookBody.h"

#include "alarms/AlarmText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSysInfo>
#include <QUuid>

#include <cmath>

namespace alarms {

namespace {

QString textOf(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

const std::string& runId()
{
    // Made once, thread-safe: the webhook's worker and the user-interface
    // thread may ask first at the same time.
    static const std::string id = QUuid::createUuid().toString(QUuid::Id128).toStdString();
    return id;
}

QByteArray webhookBody(const AlarmChange& change)
{
    QJsonObject figures;
    // JSON can write neither infinity nor NaN, so such a figure goes in as null and its name is
    // still there for the receiver. A name that comes twice keeps its last value.
    for (const Figure& figure : change.figures)
        figures.insert(textOf(figure.name),
                       std::isfinite(figure.value) ? QJsonValue(figure.value) : QJsonValue(QJsonValue::Null));
    const QJsonObject body{
        {"sequence", static_cast<qint64>(change.sequence)},
        {"run", textOf(runId())},
        {"host", QSysInfo::machineHostName()},
        {"alarm", alarmName(change.kind)},
        {"state", stateName(change)},
        {"text", textOf(change.text)},
        {"time", textOf(utcTimeText(change.unixMs))},
        {"log", textOf(change.log)},
        {"drive", textOf(change.drive)},
        {"figures", figures},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

} // namespace alarms
