/*
 * A signal handler may call very little, so it passes the signal's number as one byte through a
 * socket pair, and a QSocketNotifier on the other end runs the callback in the event loop. The
 * pair belongs to the whole file because a handler is given no object, so it serves one
 * StopSignals at a time.
 */
#include "shell/windows/StopSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace shell {
namespace {

int signalSockets[2] = {-1, -1};

// Only async-signal-safe calls; errno is the interrupted code's.
void onSignal(int number)
{
    const int saved = errno;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t n = ::write(signalSockets[0], &byte, 1);
    errno = saved;
}

} // namespace

StopSignals::StopSignals(std::function<void()> onStop, std::function<void()> onReload, QObject* parent)
    : QObject(parent), onStop_(std::move(onStop)), onReload_(std::move(onReload))
{
    // Without a pair, no handler is installed and the signals keep their dispositions.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0)
        return;
    notifier_ = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        // One byte is taken per activation; the notifier fires again while more wait.
        if (::read(signalSockets[1], &byte, 1) != 1)
            return;
        const std::function<void()>& handle = byte == SIGHUP ? onReload_ : onStop_;
        if (handle)
            handle();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    if (onReload_)
        sigaction(SIGHUP, &action, nullptr);
}

StopSignals::~StopSignals()
{
    // The handlers go first, so none can write to a socket closed below.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    if (onReload_)
        std::signal(SIGHUP, SIG_DFL);
    for (int& fd : signalSockets) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace shell
