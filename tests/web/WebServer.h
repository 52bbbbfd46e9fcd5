#pragma once
// The real veldoran-web as a child process over a home of the test's own:
// started with the arguments a test gives, its address read from the one line
// it prints once it listens, its standard error kept in a file (the access
// log, read as a whole by the tests, never a full pipe that would hold the
// server up), stopped by its pid (SIGTERM, then SIGKILL) when the object goes.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace webtest {

// The environment of a program that is to read the archive under `home`, on
// the session bus at `busAddress` (and no display).
QProcessEnvironment programEnvironment(const std::filesystem::path& home, const QString& busAddress);

struct ProgramRun {
    int exitCode = -1; // -1: it did not end by itself within 30 s
    std::string out;
    std::string err;
};

// veldoran-web run to its end, as `--show-token` or a refused start is.
ProgramRun runWeb(const QStringList& arguments, const QProcessEnvironment& env);
// veldoran-clip, its clip written to `output`.
ProgramRun runClip(const QStringList& arguments, const QProcessEnvironment& env);

// Whether the server's resident size is its memory's use: under the address
// sanitizer freed memory waits in a quarantine, so the size grows by design
// and the sanitizer's leak check stands in for a bound.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kResidentSizeIsItsUse = false;
#else
inline constexpr bool kResidentSizeIsItsUse = true;
#endif

class WebServer {
public:
    // Its standard streams go to files in `folder` (which must exist).
    WebServer(const std::filesystem::path& folder, QProcessEnvironment env);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // "" once it says it is serving (within 15 s); else why not.
    std::string start(const QStringList& arguments = {"--listen", "127.0.0.1:0", "--access-log"});
    // Asks the process itself, not what was last seen of it.
    bool running();
    std::int64_t pid() const { return process_.processId(); }
    // The address it said it serves: "http://127.0.0.1:PORT/", and its port.
    const std::string& url() const { return url_; }
    int port() const { return port_; }

    // SIGTERM, as the service manager stops it: its exit status when it ended
    // by itself within `wait`, else -1 (and it is killed).
    int terminate(std::chrono::milliseconds wait = std::chrono::seconds(20));

    // What it wrote on standard error so far.
    std::string errorText() const;
    // Its resident memory now (VmRSS of /proc), in kB; -1 when it has gone.
    // See kResidentSizeIsItsUse before holding it to a bound.
    long residentKb() const;

private:
    std::filesystem::path out_;
    std::filesystem::path err_;
    QProcess process_;
    std::string url_;
    int port_ = 0;
};

} // namespace webtest
