#include "web/WebServer.h"

#include "remote/status/PrintableText.h"
#include "web/AccessToken.h"
#include "web/ArchiveJson.h"
#include "web/AudioRoute.h"
#include "web/EventStream.h"
#include "web/Authentication.h"
#include "web/Refusal.h"
#include "web/ServerSockets.h"
#include "web/page/PageFile.h"

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>

namespace web {

namespace {

constexpr const char* kJson = "application/json";
constexpr const char* kContentSecurityPolicy = "default-src 'self'; img-src 'self' data:; media-src 'self'; "
                                               "style-src 'self'; script-src 'self'; frame-ancestors 'none'";
// Each read of a request and each write of an answer must go through within
// these, or the client is dropped (and its thread freed); a request's head
// as a whole is bounded by the watchdog (web/RequestWatchdog.h).
constexpr time_t kReadTimeoutSeconds = 10;
constexpr time_t kWriteTimeoutSeconds = 20;
constexpr time_t kKeepAliveSeconds = 5;
constexpr std::size_t kKeepAliveRequests = 100;
// The login form's body: "token=" and 64 characters, with room to spare.
constexpr std::size_t kLargestBody = 4096;

// httplib's server with its listening socket reachable, so that its backlog
// can be widened past httplib's 5: a thousand clients connecting at once
// must wait in the queue, not see their connection refused.
template <class Base>
class ListeningServer : public Base {
public:
    using Base::Base;
    void widenBacklog() { ::listen(this->svr_sock_, SOMAXCONN); }
};

void setHeader(httplib::Response& response, const char* name, const std::string& value)
{
    if (!response.has_header(name))
        response.set_header(name, value);
}

// What every answer carries, the page's and httplib's own errors alike.
void addCommonHeaders(httplib::Response& response)
{
    setHeader(response, "X-Content-Type-Options", "nosniff");
    setHeader(response, "Referrer-Policy", "no-referrer");
    setHeader(response, "X-Frame-Options", "DENY");
    setHeader(response, "Content-Security-Policy", kContentSecurityPolicy);
    const bool audio = response.has_header("X-Clip-From");
    // Only audio is served in ranges (httplib marks any answer to HEAD as
    // served in ranges).
    if (!audio) {
        response.headers.erase("Accept-Ranges");
        response.set_header("Accept-Ranges", "none");
    }
    // An error, the archive and the status are as they are now. Audio may be
    // kept but is asked again before it is used: a range that reaches the log
    // being recorded grows, and the ring buffer deletes logs.
    setHeader(response, "Cache-Control", audio && response.status < 400 ? "private, no-cache" : "no-store");
}

// The one line of an error that has no words of its own (httplib's own, a
// route that is not there).
std::string errorLine(const httplib::Request& request, int status)
{
    switch (status) {
    case 400: return "the request cannot be read";
    case 404: return "there is nothing at " + remote::printable(request.path);
    case 405: return remote::printable(request.method) + " is not served here; only GET and HEAD (and POST /login)";
    case 413: return "the request's body is too large";
    case 414: return "the request's address is too long";
    case 431: return "the request's headers are too large";
    default: return "the request cannot be answered (" + std::to_string(status) + ")";
    }
}

void servePage(httplib::Response& response, const char* name)
{
    const auto file = pageFile(name);
    if (!file)
        return refuse(response, 404, std::string("the page's ") + name + " was not built into this program");
    response.status = 200;
    response.set_content(std::string(file->bytes), std::string(file->contentType).c_str());
}

void serveJson(httplib::Response& response, const JsonAnswer& answer)
{
    if (answer.status != 200)
        return refuse(response, answer.status, answer.body);
    response.status = 200;
    response.set_content(answer.body, kJson);
}

// The answer to a request without the token: the page's address leads to
// the login, anything else is 401.
void refuseWithoutToken(const httplib::Request& request, httplib::Response& response)
{
    if (request.path == "/" && (request.method == "GET" || request.method == "HEAD")) {
        response.status = 303;
        response.set_header("Location", "/login");
        return;
    }
    response.set_header("WWW-Authenticate", "Bearer");
    refuse(response, 401, "this needs the access token (veldoran-web --show-token on the logger's machine)");
}

// The query string, which no route but /audio and /api/day reads, and which
// POST /login must not have (a token there is in every log on the way).
bool hasQuery(const httplib::Request& request)
{
    return request.target.find('?') != std::string::npos;
}

// The path only: a query string may hold anything a client sent, and no
// header (a token's) is written.
void writeAccessLine(const httplib::Request& request, const httplib::Response& response)
{
    // The path is decoded and comes from anyone, with a 401 too: printable,
    // so that one request is one line and no client writes a line of its own.
    std::string line = remote::printable(request.method) + " " + remote::printable(request.path) + " "
                       + std::to_string(response.status);
    if (const std::string words = audioLogWords(request, response); !words.empty())
        line += " " + words;
    line += "\n";
    static std::mutex lines;
    std::lock_guard lock(lines);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

} // namespace

WebServer::WebServer(ServerOptions options, StatusFeed& status) : options_(std::move(options)), status_(status)
{
    if (options_.settings.tls()) {
        auto server = std::make_unique<ListeningServer<httplib::SSLServer>>(options_.settings.certificate.c_str(),
                                                                          options_.settings.key.c_str());
        if (!server->is_valid())
            problem_ = "[Web] Certificate=" + options_.settings.certificate + " and Key=" + options_.settings.key
                       + " cannot be used for HTTPS: they are not a PEM certificate and its private key";
        else
            // TLS 1.0 and 1.1 are broken; OpenSSL's security level refuses
            // them today, but a system's policy may lower it.
            ::SSL_CTX_set_min_proto_version(server->ssl_context(), TLS1_2_VERSION);
        server_ = std::move(server);
    } else {
        server_ = std::make_unique<ListeningServer<httplib::Server>>();
    }
    server_->new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    server_->set_read_timeout(kReadTimeoutSeconds);
    server_->set_write_timeout(kWriteTimeoutSeconds);
    server_->set_keep_alive_timeout(kKeepAliveSeconds);
    server_->set_keep_alive_max_count(kKeepAliveRequests);
    server_->set_payload_max_length(kLargestBody);
    // httplib's own options add SO_REUSEPORT, with which a second server on
    // the same port would share it without a word instead of being refused.
    server_->set_socket_options([](int socket) {
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    route();
}

WebServer::~WebServer() = default;

bool WebServer::bind(std::string& why)
{
    const ListenAddress& address = options_.settings.listen;
    errno = 0;
    const bool bound = address.port == 0 ? (port_ = server_->bind_to_any_port(address.host)) > 0
                                         : server_->bind_to_port(address.host, port_ = address.port);
    if (!bound) {
        const int error = errno;
        const std::string where = serverAddress(address, options_.settings.tls());
        why = error == EADDRINUSE ? "cannot listen at " + where + ": the port is in use"
              : error != 0        ? "cannot listen at " + where + ": " + std::strerror(error)
                                  : "cannot listen at " + where;
        return false;
    }
    if (options_.settings.tls())
        static_cast<ListeningServer<httplib::SSLServer>&>(*server_).widenBacklog();
    else
        static_cast<ListeningServer<httplib::Server>&>(*server_).widenBacklog();
    return true;
}

void WebServer::run()
{
    watchdog_.start(port_, !options_.settings.tls());
    server_->listen_after_bind();
    served_ = true;
}

void WebServer::stop()
{
    stopping_ = true;
    status_.stop();
    // httplib's stop() does nothing until its loop has begun: a signal that
    // comes just after the ready line, before run()'s thread got so far,
    // would be lost. It waits for the loop (or for run() to have ended).
    while (!served_ && !server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server_->stop();
    watchdog_.stop();
    shutDownConnections(port_);
}

void WebServer::route()
{
    httplib::Server& server = *server_;
    const bool tls = options_.settings.tls();

    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        watchdog_.headRead(request.remote_addr, request.remote_port);
        // Only the audio is served in ranges; httplib would cut any other
        // answer by the request's Range (a 200 with part of a JSON).
        if (request.path != "/audio")
            serveRanges(request);
        if (isPublicRoute(request) || carriesToken(request, options_.token))
            return httplib::Server::HandlerResponse::Unhandled;
        refuseWithoutToken(request, response);
        return httplib::Server::HandlerResponse::Handled;
    });

    server.set_error_handler([this](const httplib::Request& request, httplib::Response& response) {
        // An error is answered whole, whatever Range was asked (a player's
        // request whose cookie ran out must see its 401, not part of it).
        serveRanges(request);
        // A Range that httplib cannot read is refused before any route ran:
        // the token is asked first, as for any other request.
        if (response.status == 416 && !response.has_header("Content-Range")) {
            if (!isPublicRoute(request) && !carriesToken(request, options_.token))
                refuseWithoutToken(request, response);
            else
                refuse(response, 400, "the Range header cannot be read (bytes=FIRST-LAST)");
        }
        // Methods httplib knows but routes nowhere (TRACE, CONNECT): it says
        // 400; they are methods not served here.
        if (response.status == 400 && !request.path.empty() && response.body.empty()
            && (request.method == "TRACE" || request.method == "CONNECT")) {
            refuse(response, 405, errorLine(request, 405));
            setHeader(response, "Allow", "GET, HEAD");
        }
        // A 416 carries no body.
        if (response.body.empty() && response.status >= 400 && response.status != 416)
            response.set_content(errorLine(request, response.status) + "\n", kPlainText);
        if (response.status == 405)
            setHeader(response, "Allow", "GET, HEAD");
        addCommonHeaders(response);
    });
    server.set_post_routing_handler([tls](const httplib::Request&, httplib::Response& response) {
        addCommonHeaders(response);
        // A browser that met the archive over HTTPS never asks for it over
        // plain HTTP again, where the token would travel in the clear.
        if (tls)
            setHeader(response, "Strict-Transport-Security", "max-age=31536000");
    });
    server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        refuse(response, 500, "the request could not be answered (an internal error)");
    });

    server.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        watchdog_.answered(request.remote_addr, request.remote_port);
        if (options_.accessLog)
            writeAccessLine(request, response);
    });

    server.Get("/", [](const httplib::Request&, httplib::Response& response) { servePage(response, "index.html"); });
    // The page's script modules and styles, each at /NAME as it was built in
    // (web/page/CMakeLists.txt lists them); a name not built in is no route.
    server.Get(R"(/[a-z][a-z0-9-]*\.(js|css))", [](const httplib::Request& request, httplib::Response& response) {
        const std::string name = request.path.substr(1);
        if (!pageFile(name))
            return refuse(response, 404, errorLine(request, 404));
        servePage(response, name.c_str());
    });
    server.Get("/login", [](const httplib::Request&, httplib::Response& response) {
        response.status = 200;
        response.set_content(loginPage(""), "text/html; charset=utf-8");
    });
    server.Post("/login", [this, tls](const httplib::Request& request, httplib::Response& response) {
        if (hasQuery(request))
            return refuse(response, 400, "the login takes the token in its form's body, never in the address");
        if (!request.has_param("token"))
            return refuse(response, 400, "the login form sends token=TOKEN (application/x-www-form-urlencoded)");
        if (!isToken(request.get_param_value("token"), options_.token)) {
            response.status = 401;
            response.set_content(loginPage("That is not the access token."), "text/html; charset=utf-8");
            return;
        }
        response.status = 303;
        response.set_header("Location", "/");
        response.set_header("Set-Cookie", tokenCookie(options_.token, tls));
    });

    server.Get("/api/days", [](const httplib::Request&, httplib::Response& response) {
        ArchiveView view;
        serveJson(response, daysJson(view));
    });
    server.Get("/api/day", [](const httplib::Request& request, httplib::Response& response) {
        const std::string text = request.has_param("date") ? request.get_param_value("date") : std::string();
        const auto date = readDate(text);
        if (!date)
            return refuse(response, 400,
                          text.empty() ? std::string("date: the day is missing (date=2027-01-02)")
                                       : "date: \"" + remote::printable(text) + "\" is not a date (2027-01-02)");
        ArchiveView view;
        serveJson(response, dayJson(view, *date));
    });
    server.Get("/api/status", [this](const httplib::Request&, httplib::Response& response) {
        response.status = 200;
        response.set_content(status_.current().json, kJson);
    });
    server.Get("/events", [this](const httplib::Request&, httplib::Response& response) {
        answerEvents(response, status_, eventStreams_, stopping_);
    });
    server.Get("/audio", [this](const httplib::Request& request, httplib::Response& response) {
        answerAudio(request, response, audioStreams_, stopping_);
    });

    // Every other method, on any path: 405 (the token was asked first).
    const auto notServed = [](const httplib::Request& request, httplib::Response& response) {
        response.set_header("Allow", request.path == "/login" ? "GET, HEAD, POST" : "GET, HEAD");
        refuse(response, 405, errorLine(request, 405));
    };
    server.Post(".*", notServed);
    server.Put(".*", notServed);
    server.Patch(".*", notServed);
    server.Delete(".*", notServed);
    server.Options(".*", notServed);
}

} // namespace web
