#pragma once
// A plain loopback TCP connection to the server, for what an HTTP client
// library would not send or would not do: bytes as given (a path with "%00",
// a method of any name), a client that stops reading, a thousand connections
// opened at once.

#include <chrono>
#include <string>

namespace webtest {

class RawConnection {
public:
    // Connects to 127.0.0.1:`port`; `receiveBuffer` > 0 sets SO_RCVBUF first,
    // so that a client that does not read fills its side soon.
    explicit RawConnection(int port, int receiveBuffer = 0);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Sends all of `bytes`; false when the connection refused them.
    bool send(const std::string& bytes);
    // What comes until the server closes, `timeout` passes, `limit` bytes
    // have come or (when not empty) what came holds `until`.
    std::string receive(std::chrono::milliseconds timeout, std::size_t limit = 1 << 20,
                        const std::string& until = {});

private:
    int fd_ = -1;
};

// "HTTP/1.1 404 Not Found" gives 404; 0 when `answer` does not begin with a status line.
int statusOf(const std::string& answer);

} // namespace webtest
