#pragma once
// The thread's message loop: where messages posted to a hidden window wait
// until the thread that made the window delivers them.
//
// A window opens a mailbox on the loop from its own thread. Messages posted to
// the mailbox (from any thread) are delivered to its receiver on that thread,
// one at a time, in the order they were posted, while the thread runs the loop.
// Posting never blocks or waits for the receiving thread.
//
// The process has one loop in force: the plain one (PlainMessageLoop.h) unless
// a container installs another. A container that runs Qt's event loop installs
// the Qt one (platform/window/qt), so that posted messages arrive while its own
// loop runs; a container with no toolkit runs the plain one itself.
//
// @note Install the loop before the first window is made: a mailbox stays on
// the loop that opened it.

#include "platform/window/NotificationTarget.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace window {

class Mailbox : public NotificationTarget {
public:
    // Messages still waiting are discarded: nothing is delivered to a mailbox
    // that is gone. Close it on the thread that opened it.
    virtual ~Mailbox() = default;
};

class MessageLoop {
public:
    using Receiver = std::function<void(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam)>;

    virtual ~MessageLoop() = default;

    // A mailbox whose messages reach `receiver` on the calling thread.
    virtual std::unique_ptr<Mailbox> openMailbox(Receiver receiver) = 0;
    // Runs the loop on the calling thread for `duration`, delivering what
    // arrives, and returns when it has passed.
    virtual void runFor(std::chrono::milliseconds duration) = 0;
};

// The loop in force.
MessageLoop& messageLoop();
// Installs `loop` (which must outlive every mailbox opened on it), or the
// plain loop again when null. Returns the loop that was in force.
MessageLoop* setMessageLoop(MessageLoop* loop);

} // namespace window
