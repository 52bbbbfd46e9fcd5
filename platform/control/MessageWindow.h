#pragma once
// The hidden window of a control: the place where device notifications arrive.
//
// A QObject that lives on the thread that sited the control; messages posted to
// it from any thread (the capture thread included) are delivered there, one at a
// time, by that thread's event loop, in the order they were posted. Posting
// never blocks.
//
// The handler runs inside the class library's guard: an automation error (or
// any other exception) that escapes it is shown to the user in a message box
// with a stop icon, and the message counts as handled.
//
// @note The window must outlive every device that may still post to it: close
// the device before destroying the window.

#include "platform/window/NotificationTarget.h"

#include <QObject>

#include <cstdint>
#include <functional>

namespace control {

class MessageWindow : public QObject, public window::NotificationTarget {
    Q_OBJECT
public:
    using Handler = std::function<std::intptr_t(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam)>;

    explicit MessageWindow(Handler handler, QObject* parent = nullptr);
    ~MessageWindow() override;

    void postMessage(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) override;

    // Delivers a message synchronously on the window's thread (through the guard).
    std::intptr_t sendMessage(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam);

protected:
    bool event(QEvent* event) override;

private:
    Handler handler_;
};

} // namespace control
