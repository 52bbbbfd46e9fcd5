#pragma once
// veldoran-web's HTTP server: the page, the archive's JSON, the audio and the
// live status, each behind the access token, on cpp-httplib (plain HTTP, or
// HTTPS when the settings name a certificate and its key).
//
// What holds for every answer: the security headers (no sniffing, no
// referrer, no framing, a content security policy of this origin only),
// Cache-Control: no-store but on audio, errors as one line of text. Only GET
// and HEAD (and POST /login) are served; nothing served writes anything.
//
// Threads: httplib's pool of kThreads serves the connections, one each while
// it lasts; an event stream holds its thread for as long as the page stays
// open, an audio stream while it sends. So that one busy page cannot take
// every thread, at most kMostEventStreams and kMostAudioStreams run at once
// (past them: 503), a client that stops reading is dropped after the write
// time-out, so that memory stays flat, and one whose request's head does not
// come whole and soon is cut by the watchdog (web/RequestWatchdog.h).

#include "web/RequestWatchdog.h"
#include "web/StatusFeed.h"
#include "web/WebSettings.h"

#include <atomic>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace web {

inline constexpr int kThreads = 256;

struct ServerOptions {
    WebSettings settings;
    std::string token;
    bool accessLog = false; // one line per request on standard error
};

class WebServer {
public:
    WebServer(ServerOptions options, StatusFeed& status);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Why the server cannot run (a certificate or key that cannot be used),
    // or "".
    const std::string& problem() const { return problem_; }
    // Binds the listening socket; false with `why` when it cannot.
    bool bind(std::string& why);
    // The port listened on (the real one when 0 was asked).
    int port() const { return port_; }
    // Serves until stop(); from one thread.
    void run();
    // From any thread, however soon after run() was started: ends the
    // streams, stops listening, lets run() return. run() must be called.
    void stop();

private:
    void route();

    ServerOptions options_;
    StatusFeed& status_;
    std::unique_ptr<httplib::Server> server_;
    std::string problem_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> served_{false}; // run() has returned
    std::atomic<int> audioStreams_{0};
    std::atomic<int> eventStreams_{0};
    RequestWatchdog watchdog_;
};

} // namespace web
