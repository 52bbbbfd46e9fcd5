#pragma once
// The tests' stand-in for the caller's window: it queues every posted message
// for the test's thread to handle when it chooses, as a window's message queue
// would. Posting never blocks beyond a short lock.

#include "platform/wavein/WaveInput.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace wavein::test {

struct Notification {
    std::uint32_t message;
    std::uintptr_t wparam;
    std::intptr_t lparam;

    WaveHdr* header() const { return reinterpret_cast<WaveHdr*>(lparam); }
    HWAVEIN handle() const { return reinterpret_cast<HWAVEIN>(wparam); }
};

class NotificationQueue final : public NotificationTarget {
public:
    void postMessage(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) override
    {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back({message, wparam, lparam});
        }
        posted_.notify_all();
    }

    // The oldest message, waiting up to `timeout` for one.
    std::optional<Notification> next(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex_);
        if (!posted_.wait_for(lock, timeout, [this] { return !queue_.empty(); }))
            return std::nullopt;
        Notification n = queue_.front();
        queue_.pop_front();
        return n;
    }

    std::vector<Notification> takeAll()
    {
        std::lock_guard lock(mutex_);
        std::vector<Notification> all(queue_.begin(), queue_.end());
        queue_.clear();
        return all;
    }

    std::size_t size() const
    {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Notification> queue_;
};

} // namespace wavein::test
