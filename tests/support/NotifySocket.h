#pragma once
// A service manager's notification socket, as a test stands it up: a datagram
// socket bound in a private temporary folder, whose path a test gives to the
// process it watches as NOTIFY_SOCKET (its own environment or a child's).
// The messages are read as the manager reads them, one datagram each
// ("READY=1", "STATUS=...", "WATCHDOG=1"). Header-only.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {

class NotifySocket {
public:
    NotifySocket()
    {
        char folder[] = "/tmp/notify-XXXXXX";
        if (!::mkdtemp(folder)) {
            ADD_FAILURE() << "no folder for the notification socket: " << std::strerror(errno);
            return;
        }
        folder_ = folder;
        path_ = folder_ + "/notify";
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ADD_FAILURE() << "cannot bind " << path_ << ": " << std::strerror(errno);
    }
    ~NotifySocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!path_.empty())
            ::unlink(path_.c_str());
        if (!folder_.empty())
            ::rmdir(folder_.c_str());
    }
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    // The value for NOTIFY_SOCKET.
    const std::string& path() const { return path_; }

    // The messages that have come and not been read yet, in order; waits for
    // none.
    std::vector<std::string> take()
    {
        std::vector<std::string> messages;
        for (std::string message = next(0); !message.empty(); message = next(0))
            messages.push_back(message);
        return messages;
    }

    // The next message, waiting up to `waitMs` for it; "" when none came.
    std::string next(int waitMs)
    {
        pollfd ready{fd_, POLLIN, 0};
        if (fd_ < 0 || ::poll(&ready, 1, waitMs) <= 0)
            return {};
        char received[4096];
        const ssize_t got = ::recv(fd_, received, sizeof received, 0);
        return got > 0 ? std::string(received, static_cast<std::size_t>(got)) : std::string();
    }

private:
    std::string folder_;
    std::string path_;
    int fd_ = -1;
};

} // namespace testsupport
