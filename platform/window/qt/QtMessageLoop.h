#pragma once
// The message loop on Qt's event loop: a mailbox is a QObject on the thread
// that opened it, and each posted message a posted event, so messages arrive
// while that thread runs Qt's loop (exec, a modal dialog, processEvents) the
// way a window's messages arrive while its thread pumps them.
//
// Containers that run Qt install it before they make the first window:
//     window::setMessageLoop(&window::qtMessageLoop());
// A process with no Qt application of its own starts one first with
// startWidgetApplication (WidgetApplication.h).

#include "platform/window/MessageLoop.h"

namespace window {

class QtMessageLoop final : public MessageLoop {
public:
    std::unique_ptr<Mailbox> openMailbox(Receiver receiver) override;
    // Runs a local event loop of the calling thread.
    void runFor(std::chrono::milliseconds duration) override;
};

QtMessageLoop& qtMessageLoop();

} // namespace window
