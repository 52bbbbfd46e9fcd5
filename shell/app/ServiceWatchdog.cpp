/*
 * Passes the logger's state to the service manager: readiness once, a status line whenever its
 * text changes, and the stop when the window closes. Status changes are ignored until started() is
 * called.
 */
#include "shell/app/ServiceWatchdog.h"

#include "logger/StatusWatch.h"
#include "platform/service/WatchdogPinger.h"
#include "shell/MainWindow.h"

namespace shell {

ServiceWatchdog::ServiceWatchdog(service::ServiceNotifier& notifier, MainWindow& window, QObject* parent)
    : QObject(parent), notifier_(notifier), window_(window)
{
    new service::WatchdogPinger(notifier_, this);
    connect(&window_.statusWatch(), &logger::StatusWatch::changed, this, &ServiceWatchdog::sendStatus);
    connect(&window_, &MainWindow::closed, this, [this] { notifier_.stopping(); });
}

void ServiceWatchdog::started()
{
    // Set before the call below, which would otherwise send nothing; it sends the state reached
    // during start-up.
    started_ = true;
    notifier_.ready();
    sendStatus(window_.statusWatch().status());
}

void ServiceWatchdog::sendStatus(const core::LoggerStatus& status)
{
    // Before READY the manager shows the unit as starting, which says more
    // than a state the start-up has not settled yet.
    if (!started_)
        return;
    std::string line = statusLine(status);
    // The watch may report changes that this line does not show; the same text is not sent twice.
    if (line == lastStatus_)
        return;
    notifier_.status(line);
    lastStatus_ = std::move(line);
}

std::string statusLine(const core::LoggerStatus& status)
{
    if (!status.recording)
        return "Not recording";
    std::string line = "Recording to " + status.recordingDrive;
    // Only the file's name is shown: "/logs/a.wav" gives "a.wav", and an empty path adds nothing
    // after the drive.
    const std::size_t slash = status.currentLog.rfind('/');
    const std::string name = slash == std::string::npos ? status.currentLog : status.currentLog.substr(slash + 1);
    if (!name.empty())
        line += ' ' + name;
    return line;
}

} // namespace shell
