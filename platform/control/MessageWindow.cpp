/*
 * Passes posted messages through a mailbox to one guarded call of the handler, so that posted and
 * directly sent messages have their errors treated alike.
 */
#include "platform/control/MessageWindow.h"

#include "platform/automation/Dispatch.h"

namespace control {

MessageWindow::MessageWindow(Handler handler, ErrorReporter reportError)
    : handler_(std::move(handler)), reportError_(std::move(reportError)),
      mailbox_(window::messageLoop().openMailbox(
          [this](std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
              // The lambda holds this, so the object must stay at its address while the mailbox
              // lives.
              sendMessage(message, wparam, lparam);
          }))
{
}

// The mailbox goes first, with whatever still waits in it.
MessageWindow::~MessageWindow() = default;

void MessageWindow::postMessage(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam)
{
    mailbox_->postMessage(message, wparam, lparam);
}

std::intptr_t MessageWindow::sendMessage(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam)
{
    std::string failure;
    try {
        return handler_ ? handler_(message, wparam, lparam) : 0;
    } catch (const automation::DispatchError& error) {
        failure = error.description;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // Reached only after a caught exception; an empty reporter drops the text, and the sender gets
    // 0 either way.
    if (reportError_)
        reportError_(failure);
    return 0;
}

} // namespace control
