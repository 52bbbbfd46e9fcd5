#pragma once
// A running logger's status as the test serves it: org.veldoran.Status on
// /VELDORAN under org.veldoran.VELDORAN on the test's private bus, through the
// program's own adaptor (remote/bus/StatusAdaptor.h), so that the server reads
// it exactly as it reads a running program's. It is served from a thread of
// its own, so that it answers while the test's thread waits on the server.

#include "core/LoggerStatus.h"
#include "tests/support/bus/PrivateBus.h"

#include <QDBusConnection>
#include <QThread>

#include <string>

namespace remote {
class StatusAdaptor;
}

namespace webtest {

class ServedStatus {
public:
    explicit ServedStatus(PrivateBus& bus);
    // Leaves the bus: the name is gone, as when the program ends.
    ~ServedStatus();
    ServedStatus(const ServedStatus&) = delete;
    ServedStatus& operator=(const ServedStatus&) = delete;

    // "" when it is served; else why not.
    const std::string& problem() const { return problem_; }
    // Serves `status` from now on, announcing the change as the program does.
    void publish(const core::LoggerStatus& status);

private:
    QThread thread_;
    QDBusConnection connection_;
    QObject* served_ = nullptr;
    remote::StatusAdaptor* adaptor_ = nullptr;
    std::string problem_;
};

} // namespace webtest
