#include "platform/service/WatchdogPinger.h"

#include <QTimer>

#include <algorithm>

namespace service {

WatchdogPinger::WatchdogPinger(ServiceNotifier& notifier, QObject* parent) : QObject(parent), notifier_(notifier)
{
    const std::optional<std::chrono::microseconds> interval = notifier_.watchdogInterval();
    if (!interval)
        return;
    // Half the interval, so that a ping a little late still comes in time.
    const auto half = std::chrono::duration_cast<std::chrono::milliseconds>(*interval / 2);
    timer_ = new QTimer(this);
    timer_->setInterval(std::max(half, std::chrono::milliseconds(1)));
    connect(timer_, &QTimer::timeout, this, [this] { notifier_.watchdogPing(); });
    timer_->start();
}

std::chrono::milliseconds WatchdogPinger::period() const
{
    return timer_ ? timer_->intervalAsDuration() : std::chrono::milliseconds(0);
}

} // namespace service
