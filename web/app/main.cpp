// veldoran-web: the archive in a browser. Serves one page and a small JSON
// API from which anyone with the access token finds, plays and downloads any
// time of any day, and sees the logger's live status. A program of its own:
// it only reads the archive (the index, the logs, the settings and the drive
// map), so nothing it does can stop a recording.
//
//   veldoran-web [--listen HOST:PORT] [--access-log] [--show-token]
//   veldoran-web --help | --version
//
// Once listening it prints one line on standard output,
// "veldoran-web: serving the archive at http://127.0.0.1:8740/", and serves
// until SIGTERM or SIGINT, which end the open streams; it then exits 0.
// Errors go to standard error: exit status 2 for a usage error, bad settings
// or a token file that is refused, 1 when it cannot listen.

#include "core/SettingsKeys.h"
#include "platform/debug/DebugOutput.h"
#include "platform/debug/RepeatLimit.h"
#include "platform/settings/IniSettingsStore.h"
#include "platform/settings/ReadOnlySettings.h"
#include "web/AccessToken.h"
#include "web/StatusFeed.h"
#include "web/WebServer.h"
#include "web/WebSettings.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <thread>

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

namespace {

constexpr int kServed = 0;
constexpr int kCannotListen = 1;
constexpr int kUsageError = 2;

constexpr const char* kUsageLine = "usage: veldoran-web [--listen HOST:PORT] [--access-log] [--show-token]\n";

int fail(int status, const std::string& line)
{
    std::fprintf(stderr, "veldoran-web: %s\n", line.c_str());
    return status;
}

int usage(const std::string& why)
{
    std::fprintf(stderr, "veldoran-web: %s\n%s", why.c_str(), kUsageLine);
    return kUsageError;
}

int help()
{
    std::fputs(kUsageLine, stdout);
    std::printf("       veldoran-web --help | --version\n"
                "Serves the archive of VELDORAN to a browser: find, play and download any time of any\n"
                "day, and see the logger's live status. Every page but the login needs the access token.\n"
                "  --listen HOST:PORT  where to listen (default: [Web] Listen= of Veldoran.ini, else %s;\n"
                "                      HOST alone is port %d, [::1]:%d for IPv6, port 0 a free one)\n"
                "  --access-log        one line per request on standard error (never a query or a token)\n"
                "  --show-token        prints the access token (making it first) and exits\n"
                "The token is in %s (mode 0600). HTTPS: [Web] Certificate= and Key=\n"
                "(PEM files). Exit status: 0 stopped by SIGTERM or SIGINT (or --show-token), 1 cannot\n"
                "listen, 2 a usage error, bad settings or a token file that is refused.\n",
                web::kDefaultListen, web::kDefaultPort, web::kDefaultPort, web::tokenPath().c_str());
    return kServed;
}

int version()
{
    std::printf("veldoran-web %s\n", VELDORAN_VERSION);
    return kServed;
}

struct Arguments {
    std::string listen;
    bool accessLog = false;
    bool showToken = false;
};

// "" when read; else why not.
std::string parse(int argc, char** argv, Arguments& arguments)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--listen") {
            if (i + 1 >= argc)
                return "--listen needs HOST:PORT";
            arguments.listen = argv[++i];
            if (arguments.listen.empty())
                return "--listen needs HOST:PORT";
        } else if (arg.starts_with("--listen=")) {
            arguments.listen = std::string(arg.substr(9));
            if (arguments.listen.empty())
                return "--listen needs HOST:PORT";
        } else if (arg == "--access-log") {
            arguments.accessLog = true;
        } else if (arg == "--show-token") {
            arguments.showToken = true;
        } else {
            return "unknown argument " + std::string(arg);
        }
    }
    return "";
}

// A thousand connections at once need as many descriptors: the soft limit
// goes up to the hard one.
void raiseDescriptorLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return help();
        if (arg == "--version")
            return version();
    }
    Arguments arguments;
    if (const std::string why = parse(argc, argv, arguments); !why.empty())
        return usage(why);

    // What the libraries say an operator must learn (a drive map that cannot
    // be read) goes to standard error, the rest nowhere. Each request reads
    // the archive afresh, so a line that every request would say again is
    // said once a minute.
    debug::setDebugPrioritySink([](std::string_view line, debug::Priority priority) {
        if (priority != debug::Priority::Warning && priority != debug::Priority::Error)
            return;
        while (!line.empty() && line.back() == '\n')
            line.remove_suffix(1);
        // By the line's shape (debug::lineShape: a time or a count in it
        // does not make it new), and forgotten after the minute, so that the
        // lines said stay few however long the server runs.
        static std::map<std::string, std::chrono::steady_clock::time_point> said;
        const auto now = std::chrono::steady_clock::now();
        std::erase_if(said, [&](const auto& entry) { return now - entry.second >= std::chrono::minutes(1); });
        if (!said.try_emplace(debug::lineShape(line), now).second)
            return;
        std::fprintf(stderr, "veldoran-web: %.*s\n", int(line.size()), line.data());
    });

    const web::TokenReading token = web::loadOrMakeToken(web::tokenPath());
    if (!token.ok)
        return fail(kUsageError, token.error);
    if (arguments.showToken) {
        std::printf("%s\n", token.token.c_str());
        return kServed;
    }

    settings::IniSettingsStore store(settings::IniSettingsStore::defaultPath(core::keys::kApplication));
    settings::ReadOnlySettings readOnly(store);
    const web::WebSettingsReading settings = web::readWebSettings(readOnly, arguments.listen);
    if (!settings.ok)
        return fail(kUsageError, settings.error);

    raiseDescriptorLimit();
    // Each of the pool's threads would otherwise get a malloc arena of its
    // own at its first request, tens of MB for a pool that is mostly idle;
    // the server's allocations are few and small, so a few arenas serve them.
    ::mallopt(M_ARENA_MAX, 4);
    // A client gone mid-answer must not end the server (TLS writes through
    // plain write()); the stop signals are taken by sigwait below, so every
    // thread started from here on leaves them blocked.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    web::StatusFeed status;
    web::ServerOptions options;
    options.settings = settings.settings;
    options.token = token.token;
    options.accessLog = arguments.accessLog;
    web::WebServer server(options, status);
    if (!server.problem().empty())
        return fail(kUsageError, server.problem());
    std::string why;
    if (!server.bind(why))
        return fail(kCannotListen, why);
    status.start();

    web::ListenAddress address = settings.settings.listen;
    address.port = server.port();
    std::printf("veldoran-web: serving the archive at %s\n", web::serverAddress(address, settings.settings.tls()).c_str());
    std::fflush(stdout);

    std::thread serving([&server] { server.run(); });
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
    serving.join();
    return kServed;
}
