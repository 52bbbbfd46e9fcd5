#pragma once
// The hidden window of a control: the place where device notifications arrive.
//
// It lives on the thread that sited the control, as a mailbox on the message
// loop in force (platform/window/MessageLoop.h); messages posted to it from any
// thread (the capture thread included) are delivered there, one at a time, in
// the order they were posted, while that thread runs the loop. Posting never
// blocks.
//
// The handler runs inside the class library's guard: an automation error (or
// any other exception) that escapes it is reported with its description (the
// control shows it in a message box with a stop icon), and the message counts
// as handled.
//
// @note The window must outlive every device that may still post to it: close
// the device before destroying the window.

#include "platform/window/MessageLoop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace control {

class MessageWindow final : public window::NotificationTarget {
public:
    using Handler = std::function<std::intptr_t(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam)>;
    using ErrorReporter = std::function<void(const std::string& description)>;

    MessageWindow(Handler handler, ErrorReporter reportError);
    ~MessageWindow();

    void postMessage(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) override;

    // Delivers a message synchronously on the window's thread (through the guard).
    std::intptr_t sendMessage(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam);

private:
    Handler handler_;
    ErrorReporter reportError_;
    std::unique_ptr<window::Mailbox> mailbox_;
};

} // namespace control
