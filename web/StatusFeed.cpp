/*
 * Turns readings of a program's status into compact JSON and keeps the last one under a version
 * number. start() takes the first reading on the caller's thread, then hands the connection to a
 * polling thread that repeats it after each pause. The text, its version and the stop flag are
 * shared under one mutex. One condition variable wakes the callers of waitForChange() on a new
 * version or a stop, and also cuts the polling thread's pause short at stop().
 */
#include "web/StatusFeed.h"

#include "remote/bus/BusNames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <limits>
#include <memory>

namespace web {

namespace {

// Under the poll's second, so that a program that does not answer costs one
// reading, not a growing queue of them.
constexpr int kCallTimeoutMs = 900;
constexpr auto kPollInterval = std::chrono::seconds(1);

// Null when the name is missing or its value has another type, so callers fall back to a default.
// The pointer leads into `reading` and lives no longer than it.
const remote::StatusValue* value(const remote::StatusReading& reading, const char* name, int type)
{
    const auto found = reading.values.find(name);
    return found != reading.values.end() && found->second.type == type ? &found->second : nullptr;
}

QString fileName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
}

} // namespace

std::string statusJson(const remote::StatusReading& reading)
{
    QJsonObject status{{"running", reading.read}};
    if (reading.read) {
        const auto truth = [&](const char* name) {
            const auto* v = value(reading, name, DBUS_TYPE_BOOLEAN);
            return v && v->truth;
        };
        const auto text = [&](const char* name) {
            const auto* v = value(reading, name, DBUS_TYPE_STRING);
            return v ? v->text : std::string();
        };
        const auto signedWhole = [&](const char* name) {
            const auto* v = value(reading, name, DBUS_TYPE_INT64);
            return qint64(v ? v->signedWhole : 0);
        };
        // An unsigned count past qint64 stays a (large) positive number.
        const auto whole = [&](const char* name, int type) {
            const auto* v = value(reading, name, type);
            const std::uint64_t count = v ? v->whole : 0;
            // A plain cast of 2^63 would come out negative; as a double it keeps its size but may
            // lose its lowest digits.
            return count <= std::uint64_t(std::numeric_limits<qint64>::max()) ? QJsonValue(qint64(count))
                                                                               : QJsonValue(double(count));
        };
        const auto* peak = value(reading, "Peak", DBUS_TYPE_DOUBLE);
        QJsonArray alarms;
        if (const auto* v = value(reading, "Alarms", DBUS_TYPE_ARRAY))
            for (const std::string& alarm : v->texts)
                alarms.append(QString::fromStdString(alarm));
        status.insert("recording", truth("Recording"));
        status.insert("drive", QString::fromStdString(text("RecordingDrive")));
        status.insert("log", fileName(text("CurrentLog")));
        status.insert("logStarted", signedWhole("LogStarted"));
        status.insert("secondsAvailable", signedWhole("SecondsAvailable"));
        status.insert("framesLost", whole("FramesLost", DBUS_TYPE_UINT64));
        status.insert("logCount", whole("LogCount", DBUS_TYPE_UINT32));
        status.insert("peak", peak ? peak->number : -144.0);
        status.insert("silentSeconds", whole("SilentSeconds", DBUS_TYPE_UINT32));
        status.insert("inputOk", truth("InputOk"));
        status.insert("alarms", alarms);
    }
    // QJsonObject keeps its keys sorted, so equal readings give equal text; readOnce() relies on
    // that to tell a change.
    return QJsonDocument(status).toJson(QJsonDocument::Compact).toStdString();
}

StatusFeed::StatusFeed() = default;

StatusFeed::~StatusFeed()
{
    stop();
}

void StatusFeed::start()
{
    std::unique_ptr<remote::ProgramConnection> connection;
    readOnce(connection);
    // Call start() once: assigning over a thread that is still joinable ends the process. The
    // lambda is mutable so that the connection can be moved out of its capture.
    thread_ = std::thread([this, connection = std::move(connection)]() mutable { poll(std::move(connection)); });
}

void StatusFeed::stop()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so that no waiter misses it between its check and its sleep. The
        // lock is released before the join, because poll() needs it to see the flag.
        stopped_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

StatusFeed::Snapshot StatusFeed::current()
{
    std::lock_guard lock(mutex_);
    return {version_, json_, stopped_};
}

StatusFeed::Snapshot StatusFeed::waitForChange(std::uint64_t seen, std::chrono::steady_clock::time_point until)
{
    std::unique_lock lock(mutex_);
    // At the time-out the version returned still equals `seen`, which tells the caller that
    // nothing changed.
    changed_.wait_until(lock, until, [&] { return stopped_ || version_ != seen; });
    return {version_, json_, stopped_};
}

void StatusFeed::readOnce(std::unique_ptr<remote::ProgramConnection>& connection)
{
    // A bus that went away (or was never there) is looked for again at the
    // next reading.
    if (!connection || !connection->connected())
        connection = std::make_unique<remote::ProgramConnection>();
    // The bus is asked before the lock is taken, so a slow answer does not hold up current().
    const std::string json =
        statusJson(remote::readProgramStatus(*connection, remote::kServiceName, remote::kTopic, kCallTimeoutMs));
    {
        std::lock_guard lock(mutex_);
        // The same text again raises no version and wakes nobody.
        if (json == json_)
            return;
        json_ = json;
        ++version_;
    }
    changed_.notify_all();
}

void StatusFeed::poll(std::unique_ptr<remote::ProgramConnection> connection)
{
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // True means stopped, false that the pause ran out. The lock's scope ends before
            // readOnce(), which locks the same non-recursive mutex.
            if (changed_.wait_for(lock, kPollInterval, [&] { return stopped_; }))
                break;
        }
        readOnce(connection);
    }
}

} // namespace web
