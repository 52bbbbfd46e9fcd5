#pragma once
// Bounds what a connection may cost before its request is read. httplib's
// read time-out is per recv, and it caps each header line but not their
// number, so a client that sends a byte every few seconds holds a thread of
// the pool for as long as it likes, and one that sends header lines without
// end grows the server's memory without end. Neither needs the token: the
// token is read from the headers.
//
// What holds: a connection whose request head (request line and headers;
// for HTTPS the handshake too) has not been read within kMostHeadTime of its
// accept or of its previous answer, or for which more than kMostHeadBytes
// have come in that time, is shut down, which ends httplib's reading at once
// and frees its thread. Over plain HTTP it is first told why, in one answer
// of its own (408 for the time, 431 for the bytes), so that a client sees a
// clear HTTP error rather than a connection reset; over HTTPS, whose bytes
// are the TLS library's, it is only shut down. A connection whose head was read (a request being
// answered, an audio or event stream however long) is never touched. A
// connection accepted while every thread is busy waits in httplib's queue on
// the same clock: under a flood it may be shut down unanswered, as a client
// refused.
//
// The watchdog learns of heads and answers from the server's handlers,
// which know a connection by its peer's address and port only; it finds the
// sockets among the process's descriptors (web/ServerSockets.h) and reads
// their received bytes from the kernel (TCP_INFO), a few times a second.
// Between two looks a client on a fast link may send some more; that much,
// not more, is the bound on memory.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace web {

inline constexpr std::chrono::seconds kMostHeadTime{10};
inline constexpr std::uint64_t kMostHeadBytes = 64 * 1024;

class RequestWatchdog {
public:
    RequestWatchdog() = default;
    ~RequestWatchdog(); // stops
    RequestWatchdog(const RequestWatchdog&) = delete;
    RequestWatchdog& operator=(const RequestWatchdog&) = delete;

    // Watches the connections to `port` on a thread of its own; `plainHttp`:
    // a connection cut is answered first (not over TLS).
    void start(int port, bool plainHttp);
    void stop();

    // From a request's thread, the peer as httplib's Request names it
    // (remote_addr, remote_port): its head was read (the pre-routing
    // handler)...
    void headRead(const std::string& address, int port);
    // ...and its answer was sent (the logger): the connection now waits for
    // its next head.
    void answered(const std::string& address, int port);

private:
    using Peer = std::pair<std::string, int>;
    using Clock = std::chrono::steady_clock;
    struct Connection {
        bool headRead = false;
        Clock::time_point since;   // of the wait for the head
        bool counted = false;      // `bytesBefore` is known
        std::uint64_t bytesBefore = 0;
        Clock::time_point touched; // a handler's or a look's last word on it
    };

    void watch();
    void look();

    int port_ = 0;
    bool plainHttp_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    std::map<Peer, Connection> connections_;
    int trimSoon_ = 0; // looks left in which the memory of cut heads is trimmed
    std::thread thread_;
};

} // namespace web
