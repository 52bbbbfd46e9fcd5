#pragma once
// The server's /events read as the page's EventSource reads it, on a thread
// of its own: each status event's data kept in order, to be waited for.

#include <httplib.h>

#include <QJsonObject>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace webtest {

class EventStream {
public:
    EventStream(std::unique_ptr<httplib::Client> client, httplib::Headers headers);
    // Closes the connection, as a page that goes.
    ~EventStream();
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    // Waits for a status event after those already taken whose data `wanted`
    // takes; its data, or a null object after `timeout` or at the stream's end.
    QJsonObject waitFor(const std::function<bool(const QJsonObject&)>& wanted, std::chrono::milliseconds timeout);
    // Whether the server ended the stream within `timeout`.
    bool waitForEnd(std::chrono::milliseconds timeout);
    int status() const;
    std::string contentType() const;
    // All that came so far.
    std::string text() const;

private:
    void take(const std::string& bytes);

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

} // namespace webtest
