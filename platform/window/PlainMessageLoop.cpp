/*
 * Delivers posted messages through a single ring shared by all mailboxes and guarded by one lock.
 * Posting appends an entry tagged with its mailbox's id and wakes the loop, which takes entries
 * oldest first and calls the matching receiver with the lock released. Ids only count up, so an
 * entry cannot reach a mailbox opened later. Closing a mailbox removes its receiver and its
 * waiting entries.
 */
#include "platform/window/PlainMessageLoop.h"

namespace window {

class PlainMessageLoop::PlainMailbox final : public Mailbox {
public:
    PlainMailbox(PlainMessageLoop& loop, std::uint64_t id) : loop_(loop), id_(id) {}
    ~PlainMailbox() override { loop_.close(id_); }

    void postMessage(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) override
    {
        loop_.post({id_, message, wparam, lparam});
    }

private:
    PlainMessageLoop& loop_;
    std::uint64_t id_;
};

PlainMessageLoop::PlainMessageLoop() : ring_(64) {}

PlainMessageLoop::~PlainMessageLoop() = default;

std::unique_ptr<Mailbox> PlainMessageLoop::openMailbox(Receiver receiver)
{
    std::lock_guard<std::mutex> guard(lock_);
    const std::uint64_t id = nextMailbox_++;
    // Shared, so that a receiver whose mailbox is closed during its own call lives until that call
    // returns.
    receivers_.emplace(id, std::make_shared<Receiver>(std::move(receiver)));
    return std::make_unique<PlainMailbox>(*this, id);
}

void PlainMessageLoop::post(const Posted& posted)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (count_ == ring_.size()) {
            // A full ring is unrolled into one twice the size: with 64 entries and head_ at 10,
            // slot 10 moves to 0 and slot 9 to 63.
            std::vector<Posted> larger(ring_.size() * 2);
            for (std::size_t i = 0; i < count_; ++i)
                larger[i] = ring_[(head_ + i) % ring_.size()];
            ring_.swap(larger);
            head_ = 0;
        }
        ring_[(head_ + count_) % ring_.size()] = posted;
        ++count_;
    }
    arrived_.notify_one();
}

void PlainMessageLoop::close(std::uint64_t mailbox)
{
    std::lock_guard<std::mutex> guard(lock_);
    receivers_.erase(mailbox);
    // Keep the others' messages in order, without the closed mailbox's.
    std::size_t kept = 0;
    // Compacting in place works because kept never passes i, so no unread entry is overwritten.
    for (std::size_t i = 0; i < count_; ++i) {
        const Posted& p = ring_[(head_ + i) % ring_.size()];
        if (p.mailbox != mailbox)
            ring_[(head_ + kept++) % ring_.size()] = p;
    }
    count_ = kept;
}

// The caller must hold lock_. Entries without a receiver are dropped on the way.
bool PlainMessageLoop::take(Posted& posted, std::shared_ptr<Receiver>& receiver)
{
    while (count_ > 0) {
        posted = ring_[head_];
        head_ = (head_ + 1) % ring_.size();
        --count_;
        const auto found = receivers_.find(posted.mailbox);
        if (found != receivers_.end()) {
            receiver = found->second;
            return true;
        }
    }
    return false;
}

void PlainMessageLoop::runFor(std::chrono::milliseconds duration)
{
    const auto deadline = std::chrono::steady_clock::now() + duration;
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        Posted posted{};
        std::shared_ptr<Receiver> receiver;
        if (take(posted, receiver)) {
            // The receiver runs unlocked: it may post, open or close mailboxes.
            guard.unlock();
            (*receiver)(posted.message, posted.wparam, posted.lparam);
            // This may be the last reference. Destroying the receiver can close a mailbox, which
            // needs the lock, so it happens before locking again.
            receiver.reset();
            // A steady stream of messages must not hold the loop past its time.
            if (std::chrono::steady_clock::now() >= deadline)
                return;
            guard.lock();
            continue;
        }
        if (arrived_.wait_until(guard, deadline) == std::cv_status::timeout)
            return;
    }
}

std::size_t PlainMessageLoop::pending() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return count_;
}

PlainMessageLoop& plainMessageLoop()
{
    static PlainMessageLoop loop;
    return loop;
}

} // namespace window
