#include "platform/control/MessageWindow.h"

#include "platform/automation/Dispatch.h"
#include "ui/MessageBox.h"

#include <QCoreApplication>
#include <QEvent>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace control {
namespace {

const QEvent::Type kWindowMessage = static_cast<QEvent::Type>(QEvent::registerEventType());

class WindowMessageEvent : public QEvent {
public:
    WindowMessageEvent(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam)
        : QEvent(kWindowMessage), message(message), wparam(wparam), lparam(lparam)
    {
    }
    std::uint32_t message;
    std::uintptr_t wparam;
    std::intptr_t lparam;
};

// Qt's posted-event queue orders a post before its delivery, but Qt is not built
// with the thread sanitizer, so the sanitizer cannot see that order and would
// take everything the posting thread wrote before the post (the capture
// thread's buffers included) as raced by the window's thread. Each event says
// the order itself, on its own address: a post is ordered before the delivery
// of that event only, never before later ones, so a real race stays visible.
void handOver(QEvent* event)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(event);
#else
    (void)event;
#endif
}

void takeOver(QEvent* event)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(event);
#else
    (void)event;
#endif
}

} // namespace

MessageWindow::MessageWindow(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler))
{
    setObjectName(QStringLiteral("ControlWindow"));
}

MessageWindow::~MessageWindow() = default;

void MessageWindow::postMessage(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam)
{
    auto* event = new WindowMessageEvent(message, wparam, lparam);
    handOver(event);
    QCoreApplication::postEvent(this, event);
}

std::intptr_t MessageWindow::sendMessage(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam)
{
    try {
        return handler_ ? handler_(message, wparam, lparam) : 0;
    } catch (const automation::DispatchError& error) {
        ui::showMessageBox({QString(), QString::fromStdString(error.description), ui::MessageIcon::Stop, ui::MessageButtons::Ok});
    } catch (const std::exception& error) {
        ui::showMessageBox({QString(), QString::fromLocal8Bit(error.what()), ui::MessageIcon::Stop, ui::MessageButtons::Ok});
    }
    return 0;
}

bool MessageWindow::event(QEvent* event)
{
    takeOver(event);
    if (event->type() != kWindowMessage)
        return QObject::event(event);
    auto* m = static_cast<WindowMessageEvent*>(event);
    sendMessage(m->message, m->wparam, m->lparam);
    return true;
}

} // namespace control
