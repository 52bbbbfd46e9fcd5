#pragma once
// The watchdog's pings, sent by the event loop of the thread that owns the
// pinger (the user-interface thread): a timer at half the interval the
// manager asked for (ServiceNotifier::watchdogInterval) pings at each
// timeout. So the pings stop whenever that thread stops running its events,
// hung or held up in one handler, and the manager ends and restarts a
// program whose windows, commands and alarms no longer run; a short hold-up
// (a slow file, a modal box, which runs its own events) costs no restart.
//
// Without an interval (no manager asked, or asked another process) there is
// no timer and nothing is sent.

#include "platform/service/ServiceNotifier.h"

#include <QObject>

#include <chrono>

class QTimer;

namespace service {

class WatchdogPinger : public QObject {
    Q_OBJECT
public:
    // `notifier` outlives the pinger. The first ping goes half an interval
    // after the construction.
    explicit WatchdogPinger(ServiceNotifier& notifier, QObject* parent = nullptr);

    // The time between two pings; zero when the manager asked for none.
    std::chrono::milliseconds period() const;

private:
    ServiceNotifier& notifier_;
    QTimer* timer_ = nullptr;
};

} // namespace service
