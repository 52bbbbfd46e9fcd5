// The command service's round trip on the session bus, for bench/bus_roundtrip.sh.
//
//   bus_roundtrip_bench serve         serves the program's command object (its
//                                     commands do nothing) until SIGTERM or SIGINT;
//                                     prints "serving" once the name is owned
//   bus_roundtrip_bench calls N TEXT  from one connection, N Execute(TEXT) calls to
//                                     that server, then N GetId calls to the bus
//                                     itself, one after another; prints both times
//
// The script measures the client started once per request; "calls" measures the
// same requests with the connection kept, so the two costs can be told apart.

#include "remote/bus/CommandBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QSocketNotifier>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

class IdleCommands : public remote::Commands {
public:
    void startRecord() override { ++calls; }
    void stopRecord() override { ++calls; }
    void playerCommand(const QString&) override { ++calls; }
    long calls = 0;
};

int stopPipe[2] = {-1, -1};

void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopPipe[1], &byte, 1);
}

int serve()
{
    IdleCommands commands;
    remote::CommandBus service(commands);
    if (!service.serve(QDBusConnection::sessionBus(), [] {})) {
        std::fprintf(stderr, "bus_roundtrip_bench: cannot serve %s on the session bus\n",
                     remote::busNameForService(remote::kServiceName).toUtf8().constData());
        return 1;
    }
    // A signal ends the event loop through a pipe, so the service leaves the bus
    // in an orderly way.
    if (::pipe(stopPipe) != 0)
        return 1;
    std::signal(SIGTERM, onStopSignal);
    std::signal(SIGINT, onStopSignal);
    QSocketNotifier stop(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, QCoreApplication::instance(), &QCoreApplication::quit);
    std::printf("serving\n");
    std::fflush(stdout);
    QCoreApplication::exec();
    std::printf("commands carried out: %ld\n", commands.calls);
    return 0;
}

// Milliseconds for `count` blocking calls of `call`; -1 when one fails.
double timeCalls(QDBusConnection& bus, const QDBusMessage& call, long count)
{
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i) {
        const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            std::fprintf(stderr, "bus_roundtrip_bench: %s\n", reply.errorMessage().toUtf8().constData());
            return -1;
        }
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

int calls(long count, const QString& text)
{
    // As veldoran-dde does: registered before the bus thread's first reply.
    qRegisterMetaType<QDBusMessage>();
    qRegisterMetaType<QDBusError>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "bus_roundtrip_bench: no session bus\n");
        return 1;
    }
    QDBusMessage execute = QDBusMessage::createMethodCall(
        remote::busNameForService(remote::kServiceName), remote::objectPathForTopic(remote::kTopic),
        remote::kDdeInterface, "Execute");
    execute << text;
    const QDBusMessage getId = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                              "org.freedesktop.DBus", "GetId");
    const double executeMs = timeCalls(bus, execute, count);
    const double getIdMs = timeCalls(bus, getId, count);
    if (executeMs < 0 || getIdMs < 0)
        return 1;
    std::printf("one connection, %ld Execute calls:  %8.1f ms, %7.1f us each\n", count, executeMs,
                1000 * executeMs / count);
    std::printf("one connection, %ld GetId calls:    %8.1f ms, %7.1f us each\n", count, getIdMs,
                1000 * getIdMs / count);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "serve") == 0)
        return serve();
    if (argc == 4 && std::strcmp(argv[1], "calls") == 0) {
        const long count = std::strtol(argv[2], nullptr, 10);
        if (count > 0)
            return calls(count, QString::fromLocal8Bit(argv[3]));
    }
    std::fputs("usage: bus_roundtrip_bench serve | calls N TEXT\n", stderr);
    return 2;
}
