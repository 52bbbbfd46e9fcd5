#pragma once
// A real HTTP server of a test's own on 127.0.0.1, for what the program posts
// to a receiver (an alarm's webhook). It listens on a port of its own, serves
// each connection on cpp-httplib's threads, and records every request it is
// sent: method, path, headers, body and when it arrived, in the order of
// arrival. A test chooses how it answers, and can stop it and start it again
// on the same port, so that it stands for a receiver that is down for a while;
// the port, and so the URL, is known before it first listens.
//
// Requests are recorded when they have been read whole, before they are
// answered, so a request the receiver holds without an answer is seen too.
// Safe to use from any thread; the test's own thread need not run an event
// loop.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace testsupport {

struct ReceivedRequest {
    std::string method; // "POST"
    std::string path;   // "/alarms", without the query
    std::string query;  // "a=1&b=2" as sent, "" for none
    // By name (cpp-httplib keeps them sorted so), names as the client spelled them.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::steady_clock::time_point arrived;

    // The value of the first header of that name (in any case), "" when none.
    std::string header(const std::string& name) const;
};

class HttpReceiver {
public:
    enum class Answer {
        Ok,          // 200 with a short body
        ServerError, // 500 with a short body
        OkWithJunk,  // 200 with 10 MB of junk after it
        Hang,        // no answer until the receiver stops (then a 503 nobody waits for)
        Redirect,    // 307 to the same receiver's path "/moved"
    };
    enum class Start { Now, Later };
    // HTTPS with this certificate and private key (PEM files).
    struct Tls {
        std::string certificateFile;
        std::string keyFile;
    };

    // Takes a free port on 127.0.0.1 and, with Start::Now, listens on it.
    // Ignores SIGPIPE in the whole process: the server writes answers to
    // clients that may have gone, and the default action would end the test.
    explicit HttpReceiver(Start start = Start::Now);
    // The same, speaking HTTPS; start() fails when the files do not hold a
    // certificate and its key.
    HttpReceiver(Start start, Tls tls);
    ~HttpReceiver();
    HttpReceiver(const HttpReceiver&) = delete;
    HttpReceiver& operator=(const HttpReceiver&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port><path>" ("https://..." with Tls).
    std::string url(const std::string& path = "/alarms") const;

    // Listens on the port again; false (with problem()) when it cannot. Once
    // this returns true, a connection to the port is accepted.
    bool start();
    // Stops listening and closes every connection, a held one included: a
    // client then gets "connection refused" until start(). Returns when the
    // server's threads have ended.
    void stop();
    bool listening() const;
    const std::string& problem() const { return problem_; }

    // How every following request is answered (Ok at first).
    void setAnswer(Answer answer);
    // Answers for the next requests, one each, before the one setAnswer chose.
    void answerNext(std::vector<Answer> answers);

    // Every request received so far, in the order of arrival.
    std::vector<ReceivedRequest> requests() const;
    std::size_t requestCount() const;
    // Waits until at least `count` requests have arrived; whether they did
    // within `timeout`.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Forgets the requests received so far.
    void clearRequests();

private:
    void record(ReceivedRequest request);
    Answer nextAnswer();
    void holdUntilStopped();

    int port_ = 0;
    std::string problem_;
    std::optional<Tls> tls_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<ReceivedRequest> requests_;
    std::deque<Answer> nextAnswers_;
    Answer answer_ = Answer::Ok;
    bool stopping_ = false;

    // Made anew at each start: a stopped cpp-httplib server is not started twice.
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
};

} // namespace testsupport
