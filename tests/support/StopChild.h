#pragma once
// Ends a child program as the service manager would: SIGTERM, its time to
// finish (a recorder names its log, a server ends its streams), then SIGKILL,
// so that a test never leaves a program of its own behind.

#include <QProcess>

#include <csignal>

namespace testsupport {

inline void stopChild(QProcess& process, int graceMs = 20000)
{
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace testsupport
