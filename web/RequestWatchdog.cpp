#include "web/RequestWatchdog.h"

#include "web/ServerSockets.h"

#include <vector>

#include <cstddef>
#include <string>

#include <linux/tcp.h>
#include <malloc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace web {

namespace {

// The answer a cut connection gets over plain HTTP: one line of text, as the
// server's own refusals are.
std::string cutAnswer(bool late)
{
    const std::string text = late ? "the request's head did not come whole within 10 s\n"
                                  : "the request's head passes 64 KiB\n";
    return std::string("HTTP/1.1 ") + (late ? "408 Request Timeout" : "431 Request Header Fields Too Large")
           + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(text.size())
           + "\r\nConnection: close\r\n\r\n" + text;
}

// Often enough that a client on loopback sends no more than some megabytes
// between two looks; a look is a few system calls per connection.
constexpr std::chrono::milliseconds kLookInterval{50};

// The peer as httplib names it (getnameinfo, numeric), so that the
// handlers' words and the sockets meet.
bool peerOf(int fd, std::string& address, int& port)
{
    sockaddr_storage peer {};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return false;
    char host[NI_MAXHOST];
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&peer), length, host, sizeof host, nullptr, 0,
                      NI_NUMERICHOST) != 0)
        return false;
    address = host;
    port = peer.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6&>(peer).sin6_port)
                                      : ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port);
    return true;
}

bool bytesReceived(int fd, std::uint64_t& bytes)
{
    tcp_info info {};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0
        || length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return false;
    bytes = info.tcpi_bytes_received;
    return true;
}

} // namespace

RequestWatchdog::~RequestWatchdog()
{
    stop();
}

void RequestWatchdog::start(int port, bool plainHttp)
{
    port_ = port;
    plainHttp_ = plainHttp;
    thread_ = std::thread([this] { watch(); });
}

void RequestWatchdog::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void RequestWatchdog::headRead(const std::string& address, int port)
{
    std::lock_guard lock(mutex_);
    Connection& connection = connections_[{address, port}];
    connection.headRead = true;
    connection.touched = Clock::now();
}

void RequestWatchdog::answered(const std::string& address, int port)
{
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    Connection& connection = connections_[{address, port}];
    // The bytes of the next head count from the next look: what came before
    // it (a request sent ahead, behind this one) is the client's allowance.
    connection = {false, now, false, 0, now};
}

void RequestWatchdog::watch()
{
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (wake_.wait_for(lock, kLookInterval, [&] { return stopped_; }))
                return;
        }
        look();
    }
}

void RequestWatchdog::look()
{
    const auto now = Clock::now();
    std::vector<Peer> seen;
    bool shutSome = false;
    forEachConnection(port_, [&](int fd) {
        Peer peer;
        std::uint64_t bytes = 0;
        if (!peerOf(fd, peer.first, peer.second) || !bytesReceived(fd, bytes))
            return;
        seen.push_back(peer);
        std::lock_guard lock(mutex_);
        const auto [at, fresh] = connections_.try_emplace(peer);
        Connection& connection = at->second;
        if (fresh) {
            // A connection not yet spoken of: accepted since the last look,
            // every byte it sent is of its first head.
            connection.since = now;
            connection.counted = true;
        } else if (!connection.counted) {
            connection.bytesBefore = bytes;
            connection.counted = true;
        }
        connection.touched = now;
        if (connection.headRead)
            return;
        const bool late = now - connection.since > kMostHeadTime;
        if (late || bytes - connection.bytesBefore > kMostHeadBytes) {
            // Its thread is still reading the head, so nothing of an answer
            // has been written to it: this one is whole. Not waited for: a
            // client that reads nothing gets what its buffer takes.
            if (plainHttp_) {
                const std::string answer = cutAnswer(late);
                (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            ::shutdown(fd, SHUT_RDWR);
            // Looked at no more: its thread ends it (a handler may still
            // speak of it, harmlessly).
            connection.headRead = true;
            shutSome = true;
        }
    });

    // Forgotten: the connections closed since. A peer a handler spoke of
    // while this look ran is kept for the next.
    std::lock_guard lock(mutex_);
    std::map<Peer, Connection> kept;
    for (const Peer& peer : seen)
        if (const auto at = connections_.find(peer); at != connections_.end())
            kept.insert(connections_.extract(at));
    for (auto& [peer, connection] : connections_)
        if (connection.touched >= now)
            kept.emplace(peer, connection);
    connections_ = std::move(kept);
    // What a cut head had taken goes back to the system once its thread has
    // let it go (a look or two later), not only when malloc next trims.
    if (shutSome)
        trimSoon_ = 20;
    if (trimSoon_ > 0 && --trimSoon_ % 5 == 0)
        ::malloc_trim(0);
}

} // namespace web
