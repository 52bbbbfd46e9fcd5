#include "tests/web/EventStream.h"

#include "tests/web/ServedArchive.h"

namespace webtest {

EventStream::EventStream(std::unique_ptr<httplib::Client> client, httplib::Headers headers)
    : client_(std::move(client))
{
    reader_ = std::thread([this, headers] {
        client_->Get(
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

EventStream::~EventStream()
{
    client_->stop();
    reader_.join();
}

QJsonObject EventStream::waitFor(const std::function<bool(const QJsonObject&)>& wanted,
                                 std::chrono::milliseconds timeout)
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

bool EventStream::waitForEnd(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return ended_; });
}

int EventStream::status() const
{
    std::lock_guard lock(mutex_);
    return status_;
}

std::string EventStream::contentType() const
{
    std::lock_guard lock(mutex_);
    return type_;
}

std::string EventStream::text() const
{
    std::lock_guard lock(mutex_);
    return text_;
}

// An event ends at a blank line; "event: status" names it and its data lines
// are the JSON.
void EventStream::take(const std::string& bytes)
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

} // namespace webtest
