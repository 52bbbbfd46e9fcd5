#include "tests/web/ServedStatus.h"

#include "remote/bus/BusNames.h"
#include "remote/bus/CommandBus.h"
#include "remote/bus/StatusAdaptor.h"

#include <QMetaObject>

namespace webtest {
namespace {

QString busName() { return remote::busNameForService(QString::fromLatin1(remote::kServiceName)); }
QString objectPath() { return remote::objectPathForTopic(QString::fromLatin1(remote::kTopic)); }

} // namespace

ServedStatus::ServedStatus(PrivateBus& bus) : connection_(bus.connect())
{
    if (!connection_.isConnected()) {
        problem_ = "no connection to the private bus: " + connection_.lastError().message().toStdString();
        return;
    }
    served_ = new QObject;
    adaptor_ = new remote::StatusAdaptor(served_);
    served_->moveToThread(&thread_);
    thread_.start();
    if (!connection_.registerObject(objectPath(), served_, QDBusConnection::ExportAdaptors))
        problem_ = "the status object cannot be served: " + connection_.lastError().message().toStdString();
    else if (!connection_.registerService(busName()))
        problem_ = "the bus name cannot be taken: " + connection_.lastError().message().toStdString();
}

ServedStatus::~ServedStatus()
{
    if (!served_)
        return;
    connection_.unregisterService(busName());
    connection_.unregisterObject(objectPath());
    QMetaObject::invokeMethod(served_, [this] { delete served_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void ServedStatus::publish(const core::LoggerStatus& status)
{
    if (!served_)
        return;
    QMetaObject::invokeMethod(
        served_, [this, status] { adaptor_->publish(status, &connection_, objectPath()); },
        Qt::BlockingQueuedConnection);
}

} // namespace webtest
