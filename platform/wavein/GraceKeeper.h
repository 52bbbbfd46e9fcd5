#pragma once
// Keeps one device alive for a while after its caller closed it, so that an
// open that follows soon can take it over instead of starting a new stream.
//
// A device kept here is owned by the keeper: its own thread destroys it when
// the grace period ends unclaimed, or take() hands it back to the caller's
// thread first. Destroying the keeper destroys a device still kept. The
// device's destructor must be safe to run on the keeper's thread.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace wavein {

template <typename Device>
class GraceKeeper {
public:
    using Duration = std::chrono::steady_clock::duration;

    explicit GraceKeeper(Duration grace) : grace_(grace) {}
    GraceKeeper(const GraceKeeper&) = delete;
    GraceKeeper& operator=(const GraceKeeper&) = delete;
    ~GraceKeeper() { take().reset(); }

    Duration grace() const { return grace_; }

    // Keeps `device` for the grace period; one kept before is destroyed now.
    void keep(std::unique_ptr<Device> device)
    {
        take().reset();
        std::lock_guard lock(mutex_);
        kept_ = std::move(device);
        claimed_ = false;
        const auto deadline = std::chrono::steady_clock::now() + grace_;
        thread_ = std::thread([this, deadline] { expireAt(deadline); });
    }

    // The kept device, or null when none is kept (or its period has ended).
    std::unique_ptr<Device> take()
    {
        std::unique_ptr<Device> device;
        {
            std::lock_guard lock(mutex_);
            device = std::move(kept_);
            claimed_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
        return device;
    }

private:
    void expireAt(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_ptr<Device> expired;
        {
            std::unique_lock lock(mutex_);
            changed_.wait_until(lock, deadline, [this] { return claimed_; });
            expired = std::move(kept_);
        }
        // Outside the lock: closing a device may take a while.
    }

    const Duration grace_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::unique_ptr<Device> kept_; // guarded by mutex_
    bool claimed_ = true;          // guarded by mutex_
    std::thread thread_;           // the caller's side only
};

} // namespace wavein
