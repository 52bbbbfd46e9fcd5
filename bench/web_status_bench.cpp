// web_status_bench: a recording program's status on the session bus, for the
// web archive's live status streams (bench/web_listeners.sh).
//
//   web_status_bench LOGFOLDER
//
// Serves the program's command object (its commands do nothing) with the
// status of a log being recorded in LOGFOLDER, published once a second as the
// program publishes it: the peak moves every second, the available time falls,
// and a new log begins every minute, so that each second's status differs from
// the last and every stream has a change to carry. Prints "serving" once the
// name is owned; runs until SIGTERM or SIGINT.

#include "remote/bus/CommandBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDateTime>
#include <QSocketNotifier>
#include <QTimer>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

class IdleCommands : public remote::Commands {
public:
    void startRecord() override {}
    void stopRecord() override {}
    void playerCommand(const QString&) override {}
};

int stopPipe[2] = {-1, -1};

void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopPipe[1], &byte, 1);
}

core::LoggerStatus statusAt(const std::string& folder, long long second)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime logStart = now.addSecs(-(now.time().second()));
    core::LoggerStatus status;
    status.recording = true;
    status.recordingDrive = "C:";
    status.currentLog = folder + "/" + logStart.toString(QStringLiteral("yyMMddHHmmss")).toStdString() + " .wav";
    status.logStarted = logStart.toSecsSinceEpoch();
    status.secondsAvailable = 3'600'000 - second;
    status.logCount = 812 + static_cast<std::uint32_t>(second / 60);
    status.peak = std::round(100 * (-12.0 + 6.0 * std::sin(static_cast<double>(second) * 0.7))) / 100;
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: web_status_bench LOGFOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    IdleCommands commands;
    remote::CommandBus service(commands);
    long long second = 0;
    service.publishStatus(statusAt(folder, second));
    if (!service.serve(QDBusConnection::sessionBus(), [] {})) {
        std::fprintf(stderr, "web_status_bench: cannot serve %s on the session bus\n",
                     remote::busNameForService(remote::kServiceName).toUtf8().constData());
        return 1;
    }
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { service.publishStatus(statusAt(folder, ++second)); });
    tick.start(1000);
    // A signal ends the event loop through a pipe, so the service leaves the bus
    // in an orderly way.
    if (::pipe(stopPipe) != 0)
        return 1;
    std::signal(SIGTERM, onStopSignal);
    std::signal(SIGINT, onStopSignal);
    QSocketNotifier stop(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::printf("serving\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
