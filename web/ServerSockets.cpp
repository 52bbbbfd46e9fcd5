/*
 * Walks the process's open descriptors in /proc/self/fd and hands a callback the sockets that have
 * the given local port and do not listen, which is also how the shutdown of them all is done.
 */
#include "web/ServerSockets.h"

#include <cstdlib>

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace web {

void forEachConnection(int port, const std::function<void(int fd)>& each)
{
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder)
        return;
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which are not numbers, and the descriptor this listing itself holds
        // open.
        if (end == entry->d_name || *end != '\0' || fd == ::dirfd(folder))
            continue;
        sockaddr_storage address {};
        socklen_t length = sizeof address;
        if (::getsockname(int(fd), reinterpret_cast<sockaddr*>(&address), &length) != 0)
            continue;
        // Stays -1 for a socket that is neither IPv4 nor IPv6, such as a Unix one, so it matches
        // no real port.
        int local = -1;
        if (address.ss_family == AF_INET)
            local = ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
        else if (address.ss_family == AF_INET6)
            local = ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
        int listening = 0;
        socklen_t size = sizeof listening;
        // The listening socket has the same local port, and shutting it down would stop the server
        // from accepting.
        if (local != port || ::getsockopt(int(fd), SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening)
            continue;
        each(int(fd));
    }
    ::closedir(folder);
}

void shutDownConnections(int port)
{
    forEachConnection(port, [](int fd) { ::shutdown(fd, SHUT_RDWR); });
}

} // namespace web
