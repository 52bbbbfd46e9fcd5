#pragma once
// Where a device's notifications go: a window that messages can be posted to.
//
// The wave input posts its buffer notifications here and the control's hidden
// window receives them; neither needs the other's library for that, only this
// interface.

#include <cstdint>

namespace window {

// postMessage is called from a device thread as well as from the window's own
// thread; it must be thread-safe and must never block or wait for the window's
// thread.
class NotificationTarget {
public:
    virtual void postMessage(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) = 0;

protected:
    ~NotificationTarget() = default;
};

} // namespace window
