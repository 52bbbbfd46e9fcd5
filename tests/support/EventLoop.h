#pragma once
// Running the Qt event loop from a test, on the thread that owns the
// application: until a condition holds, or for a time. Between passes the
// thread sleeps a millisecond, so a wait does not spin against the threads and
// processes (sound server, bus daemon) that it waits on.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace testsupport {

// Runs the event loop until done() holds or timeoutMs have passed; whether
// done() held.
inline bool runUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Runs the event loop for about ms milliseconds; once, for what is already
// posted, when ms is 0.
inline void runFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (timer.elapsed() >= ms)
            return;
        QThread::msleep(1);
    }
}

} // namespace testsupport
