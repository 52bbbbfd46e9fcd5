/*
 * Turns SIGTERM and SIGINT into a callback that runs in the Qt event loop. The handler writes a
 * byte to one end of a socket pair, and a notifier on the other end reads it and calls the stored
 * function. The pair is shared by the whole file, so the code serves one StopSignals at a time.
 */
#include "shell/windows/StopSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace shell {
namespace {

int signalSockets[2] = {-1, -1};

// A signal handler may call very little; write() is on the POSIX list, Qt is not.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalSockets[0], &byte, 1);
}

} // namespace

StopSignals::StopSignals(std::function<void()> onStop, QObject* parent) : QObject(parent), onStop_(std::move(onStop))
{
    // On failure no handler is installed, and both signals keep their previous effect.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0)
        return;
    notifier_ = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(signalSockets[1], &byte, 1);
        if (onStop_)
            onStop_();
    });
    // Installed last, when the sockets and the notifier are ready for a signal.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

StopSignals::~StopSignals()
{
    // The default actions come back before the sockets close, so onSignal() is not started on a
    // closed descriptor.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    for (int& fd : signalSockets) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace shell
