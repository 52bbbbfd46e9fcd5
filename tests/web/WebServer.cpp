#include "tests/web/WebServer.h"

#include "tests/support/StopChild.h"
#include "tests/support/PrivateHome.h"

#include <QDeadlineTimer>

#include <csignal>
#include <fstream>
#include <iterator>
#include <regex>

namespace webtest {
namespace {

namespace fs = std::filesystem;

ProgramRun runToEnd(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    ProgramRun run;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
    } else if (process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

} // namespace

QProcessEnvironment programEnvironment(const fs::path& home, const QString& busAddress)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(home.string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / ".config").string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((home / ".local/share").string()));
    env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
    env.remove("DBUS_STARTER_ADDRESS");
    env.remove("DISPLAY");
    env.remove("VELDORAN_DEBUG_FILE");
    return env;
}

ProgramRun runWeb(const QStringList& arguments, const QProcessEnvironment& env)
{
    return runToEnd(VELDORAN_WEB, arguments, env);
}

ProgramRun runClip(const QStringList& arguments, const QProcessEnvironment& env)
{
    return runToEnd(VELDORAN_CLIP, arguments, env);
}

WebServer::WebServer(const fs::path& folder, QProcessEnvironment env)
    : out_(folder / "web.out"), err_(folder / "web.err")
{
    process_.setProcessEnvironment(env);
    process_.setStandardOutputFile(QString::fromStdString(out_.string()));
    process_.setStandardErrorFile(QString::fromStdString(err_.string()));
}

WebServer::~WebServer()
{
    testsupport::stopChild(process_);
}

std::string WebServer::start(const QStringList& arguments)
{
    process_.start(VELDORAN_WEB, arguments);
    if (!process_.waitForStarted(10000))
        return "veldoran-web did not start: " + process_.errorString().toStdString();
    static const std::regex serving(R"(veldoran-web: serving the archive at (https?://127\.0\.0\.1:(\d+)/)\n)");
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        std::smatch found;
        const std::string out = testsupport::readFile(out_);
        if (std::regex_search(out, found, serving)) {
            url_ = found[1];
            port_ = std::stoi(found[2]);
            return {};
        }
        if (process_.waitForFinished(20))
            return "veldoran-web ended (" + std::to_string(process_.exitCode()) + "): " + out + errorText();
    }
    return "veldoran-web did not say where it serves within 15 s: " + testsupport::readFile(out_) + errorText();
}

bool WebServer::running()
{
    process_.waitForFinished(1);
    return process_.state() == QProcess::Running;
}

int WebServer::terminate(std::chrono::milliseconds wait)
{
    ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    if (process_.waitForFinished(int(wait.count())))
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    process_.kill();
    process_.waitForFinished(5000);
    return -1;
}

std::string WebServer::errorText() const
{
    return testsupport::readFile(err_);
}

long WebServer::residentKb() const
{
    std::ifstream status("/proc/" + std::to_string(process_.processId()) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

} // namespace webtest
