#pragma once
// The plain message loop: a queue and a condition variable, with no toolkit.
//
// Messages are delivered only inside runFor, by the thread that runs it; a
// process that uses it runs it on the thread that made its windows. It is the
// loop in force unless another is installed, so that a container with no
// toolkit (a command-line host, a service) records without loading one.

#include "platform/window/MessageLoop.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace window {

class PlainMessageLoop final : public MessageLoop {
public:
    PlainMessageLoop();
    PlainMessageLoop(const PlainMessageLoop&) = delete;
    PlainMessageLoop& operator=(const PlainMessageLoop&) = delete;
    ~PlainMessageLoop() override;

    std::unique_ptr<Mailbox> openMailbox(Receiver receiver) override;
    void runFor(std::chrono::milliseconds duration) override;

    // The messages waiting in all the loop's mailboxes.
    std::size_t pending() const;

private:
    class PlainMailbox;
    struct Posted {
        std::uint64_t mailbox;
        std::uint32_t message;
        std::uintptr_t wparam;
        std::intptr_t lparam;
    };

    void post(const Posted& posted);
    void close(std::uint64_t mailbox);
    // Takes the oldest message and its receiver; false when none waits.
    bool take(Posted& posted, std::shared_ptr<Receiver>& receiver);

    mutable std::mutex lock_;
    std::condition_variable arrived_;
    // A ring, so that steady posting allocates nothing: it grows only when a
    // burst outnumbers every earlier one.
    std::vector<Posted> ring_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    // Shared with a delivery under way, so a receiver may close its own mailbox.
    std::unordered_map<std::uint64_t, std::shared_ptr<Receiver>> receivers_;
    std::uint64_t nextMailbox_ = 1;
};

// The process's plain loop.
PlainMessageLoop& plainMessageLoop();

} // namespace window
