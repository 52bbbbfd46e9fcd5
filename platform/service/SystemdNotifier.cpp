// The Linux backend of ServiceNotifier: libsystemd's sd_notify, which reads
// NOTIFY_SOCKET at each call and does nothing without it.

#include "platform/service/ServiceNotifier.h"

#include <string>

#include <systemd/sd-daemon.h>

namespace service {
namespace {

class SystemdNotifier final : public ServiceNotifier {
public:
    void ready() override { sd_notify(0, "READY=1"); }

    void status(std::string_view text) override
    {
        std::string message = "STATUS=";
        message += text;
        for (char& c : message)
            if (c == '\n')
                c = ' ';
        sd_notify(0, message.c_str());
    }

    void stopping() override { sd_notify(0, "STOPPING=1"); }

    void watchdogPing() override { sd_notify(0, "WATCHDOG=1"); }

    std::optional<std::chrono::microseconds> watchdogInterval() const override
    {
        uint64_t usec = 0;
        if (sd_watchdog_enabled(0, &usec) <= 0 || usec == 0)
            return std::nullopt;
        return std::chrono::microseconds(usec);
    }
};

} // namespace

ServiceNotifier& systemServiceNotifier()
{
    static SystemdNotifier notifier;
    return notifier;
}

} // namespace service
