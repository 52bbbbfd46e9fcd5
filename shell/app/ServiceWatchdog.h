#pragma once
// The program as its service manager sees it (the user unit is Type=notify
// with WatchdogSec, packaging/veldoran.service.in), on the user-interface
// thread:
//   - READY=1 once the start-up sequence (MainWindow::load) has run: started();
//   - WATCHDOG=1 at half the manager's interval from this thread's event loop
//     (service::WatchdogPinger), so that a program whose events no longer run
//     is ended and started again by the manager;
//   - STATUS= the logger's state, whenever its line differs from the last one
//     sent (statusLine);
//   - STOPPING=1 once the window has closed (its log stopped and named).
// Where no manager asked for it (no NOTIFY_SOCKET) nothing is sent
// (service/ServiceNotifier.h).

#include "core/LoggerStatus.h"
#include "platform/service/ServiceNotifier.h"

#include <QObject>

#include <string>

namespace shell {

class MainWindow;

// A QObject so that its connections end with it; it has no signals of its own.
class ServiceWatchdog : public QObject {
public:
    // `notifier` and `window` outlive this object. The pings begin here.
    ServiceWatchdog(service::ServiceNotifier& notifier, MainWindow& window, QObject* parent = nullptr);

    // The start-up is over: READY=1 and the first status line.
    void started();

private:
    void sendStatus(const core::LoggerStatus& status);

    service::ServiceNotifier& notifier_;
    MainWindow& window_;
    bool started_ = false;
    std::string lastStatus_;
};

// The status line of `status`: "Recording to C: 960612143005 .wav" (the
// drive and the log's file name), or "Not recording".
std::string statusLine(const core::LoggerStatus& status);

} // namespace shell
