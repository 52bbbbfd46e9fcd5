// The live status: what a running logger serves on the session bus, as the
// server reads it once a second and pushes it to the page as server-sent
// events, and {"running":false} while no logger answers.

#include "tests/web/ServedArchive.h"
#include "tests/web/ServedStatus.h"

#include <QJsonArray>
#include <QJsonObject>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace webtest {
namespace {

using namespace std::chrono_literals;

// /events read on a thread of its own, each status event's data kept.
class EventStream {
public:
    EventStream(std::unique_ptr<httplib::Client> client, httplib::Headers headers) : client_(std::move(client))
    {
        reader_ = std::thread([this, headers] {
            const httplib::Result result = client_->Get(
                "/events", headers,
                [this](const httplib::Response& response) {
                    std::lock_guard lock(mutex_);
                    status_ = response.status;
                    type_ = response.get_header_value("Content-Type");
                    return true;
                },
                [this](const char* data, std::size_t size) {
                    take(std::string(data, size));
                    return true;
                });
            std::lock_guard lock(mutex_);
            ended_ = true;
            changed_.notify_all();
        });
    }
    ~EventStream()
    {
        client_->stop();
        reader_.join();
    }

    // Waits for a status event whose data `wanted` takes; its data, or a null
    // object after `timeout`.
    QJsonObject waitFor(const std::function<bool(const QJsonObject&)>& wanted, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex_);
        QJsonObject found;
        changed_.wait_for(lock, timeout, [&] {
            for (; seen_ < statuses_.size(); ++seen_)
                if (wanted(statuses_[seen_])) {
                    found = statuses_[seen_++];
                    return true;
                }
            return ended_;
        });
        return found;
    }
    int status() const
    {
        std::lock_guard lock(mutex_);
        return status_;
    }
    std::string contentType() const
    {
        std::lock_guard lock(mutex_);
        return type_;
    }
    std::string text() const
    {
        std::lock_guard lock(mutex_);
        return text_;
    }

private:
    // An event ends at a blank line; "event: status" names it and its data
    // lines are the JSON.
    void take(const std::string& bytes)
    {
        std::lock_guard lock(mutex_);
        text_ += bytes;
        pending_ += bytes;
        for (std::size_t end; (end = pending_.find("\n\n")) != std::string::npos;) {
            const std::string event = pending_.substr(0, end + 1);
            pending_.erase(0, end + 2);
            if (event.rfind("event: status\n", 0) != 0)
                continue;
            std::string data;
            for (std::size_t at = 0; (at = event.find("data: ", at)) != std::string::npos; at += 6)
                data += event.substr(at + 6, event.find('\n', at) - at - 6);
            statuses_.push_back(jsonOf(data).object());
        }
        changed_.notify_all();
    }

    std::unique_ptr<httplib::Client> client_;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_;
    std::string pending_;
    std::vector<QJsonObject> statuses_;
    std::size_t seen_ = 0;
    int status_ = 0;
    std::string type_;
    bool ended_ = false;
};

// What the program serves while it records, its log in the archive's folder.
core::LoggerStatus recording(const std::filesystem::path& logFolder)
{
    core::LoggerStatus status;
    status.recording = true;
    status.currentLog = (logFolder / "270102143000 .wav").string();
    status.recordingDrive = "C:";
    status.logStarted = 1798900200;
    status.secondsAvailable = 123456;
    status.framesLost = 0;
    status.logCount = 812;
    status.peak = -12.5;
    status.silentSeconds = 0;
    status.inputOk = true;
    status.alarms = {"silence"};
    return status;
}

TEST_F(ServedArchive, theEventsFollowTheLoggersStatusOnTheBus)
{
    const QJsonObject notRunning{{"running", false}};
    EventStream stream(client(), withToken());
    EXPECT_EQ(stream.waitFor([](const QJsonObject&) { return true; }, 5s), notRunning) << stream.text();
    EXPECT_EQ(stream.status(), 200);
    EXPECT_EQ(stream.contentType().rfind("text/event-stream", 0), 0u) << stream.contentType();
    const httplib::Result none = get("/api/status");
    ASSERT_TRUE(none);
    EXPECT_EQ(jsonOf(none->body).object(), notRunning) << none->body;

    core::LoggerStatus status = recording(archive().logFolder());
    const QJsonObject expected{
        {"running", true},        {"recording", true},   {"drive", "C:"},
        {"log", "270102143000 .wav"}, {"logStarted", 1798900200}, {"secondsAvailable", 123456},
        {"framesLost", 0},        {"logCount", 812},     {"peak", -12.5},
        {"silentSeconds", 0},     {"inputOk", true},     {"alarms", QJsonArray{"silence"}},
    };
    {
        ServedStatus served(bus());
        ASSERT_EQ(served.problem(), "");
        served.publish(status);
        const QJsonObject seen = stream.waitFor([](const QJsonObject& data) { return data.value("running").toBool(); }, 5s);
        EXPECT_EQ(seen, expected) << stream.text();
        const httplib::Result now = get("/api/status");
        ASSERT_TRUE(now);
        EXPECT_EQ(jsonOf(now->body).object(), expected) << now->body;

        // A change reaches the page within two seconds: the server reads the
        // bus once a second.
        status.peak = -6.25;
        status.silentSeconds = 3;
        status.logCount = 813;
        status.alarms = {};
        served.publish(status);
        QJsonObject changed = expected;
        changed["peak"] = -6.25;
        changed["silentSeconds"] = 3;
        changed["logCount"] = 813;
        changed["alarms"] = QJsonArray{};
        EXPECT_EQ(stream.waitFor([](const QJsonObject& data) { return data.value("peak").toDouble() == -6.25; }, 2s),
                  changed)
            << stream.text();
    }
    EXPECT_EQ(stream.waitFor([](const QJsonObject& data) { return !data.value("running").toBool(); }, 5s), notRunning)
        << "the logger gone: " << stream.text();
}

} // namespace
} // namespace webtest
