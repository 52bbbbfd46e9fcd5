#include "tests/support/http/HttpReceiver.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace testsupport {

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr std::size_t kJunkBytes = 10 * 1024 * 1024;

// A port on the loopback that nothing listens on now: the kernel's choice for
// a socket bound to port 0, closed again. The kernel hands out its ephemeral
// ports in turn, so no other test is given the same one soon after.
int freeLoopbackPort(std::string& problem)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        problem = std::string("no socket: ") + std::strerror(errno);
        return 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    ::inet_pton(AF_INET, kLoopback, &address.sin_addr);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        problem = std::string("no free port on 127.0.0.1: ") + std::strerror(errno);
    else
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

} // namespace

std::string ReceivedRequest::header(const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (::strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    return {};
}

HttpReceiver::HttpReceiver(Start start)
{
    std::signal(SIGPIPE, SIG_IGN);
    port_ = freeLoopbackPort(problem_);
    if (port_ != 0 && start == Start::Now)
        this->start();
}

HttpReceiver::HttpReceiver(Start start, Tls tls) : HttpReceiver(Start::Later)
{
    tls_ = std::move(tls);
    if (port_ != 0 && start == Start::Now)
        this->start();
}

HttpReceiver::~HttpReceiver()
{
    stop();
}

std::string HttpReceiver::url(const std::string& path) const
{
    return (tls_ ? "https://" : "http://") + std::string(kLoopback) + ":" + std::to_string(port_) + path;
}

bool HttpReceiver::start()
{
    if (server_)
        return true;
    if (port_ == 0)
        return false;
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    std::unique_ptr<httplib::Server> server;
    if (tls_) {
        auto secure = std::make_unique<httplib::SSLServer>(tls_->certificateFile.c_str(), tls_->keyFile.c_str());
        if (!secure->is_valid()) {
            problem_ = "no certificate and key in " + tls_->certificateFile + " and " + tls_->keyFile;
            return false;
        }
        server = std::move(secure);
    } else {
        server = std::make_unique<httplib::Server>();
    }
    // An idle kept-alive connection holds one of the server's threads, and
    // stop() waits for them all: a second keeps stop() short.
    server->set_keep_alive_timeout(1);
    // An acknowledgement is sent at once, not held back by Nagle's algorithm
    // for the next segment (40 ms each on a kept-alive connection), so a burst
    // of changes arrives as fast as the sender sends it.
    server->set_tcp_nodelay(true);
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        ReceivedRequest received;
        received.arrived = std::chrono::steady_clock::now();
        received.method = request.method;
        received.path = request.path;
        if (const auto mark = request.target.find('?'); mark != std::string::npos)
            received.query = request.target.substr(mark + 1);
        for (const auto& header : request.headers)
            received.headers.push_back(header);
        received.body = request.body;
        record(std::move(received));

        switch (nextAnswer()) {
        case Answer::Ok:
            response.status = 200;
            response.set_content("ok\n", "text/plain");
            break;
        case Answer::ServerError:
            response.status = 500;
            response.set_content("receiver failed\n", "text/plain");
            break;
        case Answer::OkWithJunk:
            response.status = 200;
            response.set_content(std::string(kJunkBytes, 'j'), "application/octet-stream");
            break;
        case Answer::Redirect:
            response.set_redirect(url("/moved"), 307);
            break;
        case Answer::Hang:
            holdUntilStopped();
            response.status = 503;
            response.set_content("receiver stopped\n", "text/plain");
            break;
        }
    };
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Put(".*", handler);
    server->Patch(".*", handler);
    server->Delete(".*", handler);
    server->Options(".*", handler);
    // Bound means listening: a connection made from here on waits in the
    // backlog until the thread accepts it.
    if (!server->bind_to_port(kLoopback, port_)) {
        problem_ = "cannot listen on 127.0.0.1:" + std::to_string(port_);
        return false;
    }
    server_ = std::move(server);
    thread_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
    return true;
}

void HttpReceiver::stop()
{
    if (!server_)
        return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    server_->stop();
    // listen_after_bind returns once every connection's thread has ended.
    thread_.join();
    server_.reset();
}

bool HttpReceiver::listening() const
{
    return server_ != nullptr;
}

void HttpReceiver::setAnswer(Answer answer)
{
    std::lock_guard lock(mutex_);
    answer_ = answer;
}

void HttpReceiver::answerNext(std::vector<Answer> answers)
{
    std::lock_guard lock(mutex_);
    nextAnswers_.insert(nextAnswers_.end(), answers.begin(), answers.end());
}

std::vector<ReceivedRequest> HttpReceiver::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t HttpReceiver::requestCount() const
{
    std::lock_guard lock(mutex_);
    return requests_.size();
}

bool HttpReceiver::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void HttpReceiver::clearRequests()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void HttpReceiver::record(ReceivedRequest request)
{
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
    }
    changed_.notify_all();
}

HttpReceiver::Answer HttpReceiver::nextAnswer()
{
    std::lock_guard lock(mutex_);
    if (nextAnswers_.empty())
        return answer_;
    const Answer answer = nextAnswers_.front();
    nextAnswers_.pop_front();
    return answer;
}

void HttpReceiver::holdUntilStopped()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopping_; });
}

} // namespace testsupport
