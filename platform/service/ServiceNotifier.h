#pragma once
// The service manager that started the program, as the program tells it how
// it is (systemd's notification protocol: the user unit is Type=notify with a
// watchdog, packaging/veldoran.service.in).
//
// What every backend must hold:
//   - Where no manager asked for notifications (NOTIFY_SOCKET unset) each
//     call does nothing, and a message the manager cannot take is lost: the
//     caller never learns of it and never fails for it. It is the manager that
//     acts on what it does not hear (a start that never ends, pings that stop).
//   - A call never waits: it is one datagram to a local socket.
//   - The environment is left as it is, so that a process started later sees
//     the same; the watchdog is this process's alone because the manager names
//     it (WATCHDOG_PID), and other processes see a pid that is not theirs.
//   - Called on one thread, the user-interface thread: the watchdog's pings
//     are to stop when that thread stops running its events.

#include <chrono>
#include <optional>
#include <string_view>

namespace service {

class ServiceNotifier {
public:
    virtual ~ServiceNotifier() = default;

    // READY=1: the start-up is over; a Type=notify unit is started from now.
    virtual void ready() = 0;
    // STATUS=: one line that the manager shows with the unit ("systemctl
    // status"). A line feed in `text` goes as a space, since the protocol takes
    // one assignment a line.
    virtual void status(std::string_view text) = 0;
    // STOPPING=1: the program is ending, as asked or by itself.
    virtual void stopping() = 0;
    // WATCHDOG=1: the program still runs its events.
    virtual void watchdogPing() = 0;
    // The time within which the manager wants each ping (WATCHDOG_USEC), when
    // it asked this process for them (WATCHDOG_PID this process's pid, or
    // unset); nullopt when it did not, or the values are not numbers.
    virtual std::optional<std::chrono::microseconds> watchdogInterval() const = 0;
};

// The manager of this process, through libsystemd's sd_notify.
ServiceNotifier& systemServiceNotifier();

} // namespace service
