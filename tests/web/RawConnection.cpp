#include "tests/web/RawConnection.h"

#include <cerrno>
#include <regex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace webtest {

RawConnection::RawConnection(int port, int receiveBuffer)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return;
    if (receiveBuffer > 0)
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

RawConnection::~RawConnection()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool RawConnection::send(const std::string& bytes)
{
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += std::size_t(n);
    }
    return true;
}

std::string RawConnection::receive(std::chrono::milliseconds timeout, std::size_t limit, const std::string& until)
{
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char block[65536];
    while (got.size() < limit && (until.empty() || got.find(until) == std::string::npos)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd wait{fd_, POLLIN, 0};
        if (::poll(&wait, 1, int(left.count())) <= 0)
            break;
        const ssize_t n = ::recv(fd_, block, sizeof block, 0);
        if (n <= 0)
            break;
        got.append(block, std::size_t(n));
    }
    return got;
}

int statusOf(const std::string& answer)
{
    static const std::regex statusLine(R"(HTTP/1\.[01] (\d{3}) [^\r\n]*)");
    const std::size_t end = answer.find("\r\n");
    if (end == std::string::npos)
        return 0;
    const std::string line = answer.substr(0, end);
    std::smatch found;
    return std::regex_match(line, found, statusLine) ? std::stoi(found[1]) : 0;
}

} // namespace webtest
