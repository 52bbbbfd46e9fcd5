#include "platform/window/qt/QtMessageLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <climits>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace window {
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

// Posted events of a QObject that is deleted are deleted with it, undelivered.
class QtMailbox final : public QObject, public Mailbox {
public:
    explicit QtMailbox(MessageLoop::Receiver receiver) : receiver_(std::move(receiver)) {}

    void postMessage(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) override
    {
        auto* event = new WindowMessageEvent(message, wparam, lparam);
        handOver(event);
        QCoreApplication::postEvent(this, event);
    }

protected:
    bool event(QEvent* event) override
    {
        takeOver(event);
        if (event->type() != kWindowMessage)
            return QObject::event(event);
        const auto* m = static_cast<WindowMessageEvent*>(event);
        if (receiver_)
            receiver_(m->message, m->wparam, m->lparam);
        return true;
    }

private:
    MessageLoop::Receiver receiver_;
};

} // namespace

std::unique_ptr<Mailbox> QtMessageLoop::openMailbox(Receiver receiver)
{
    return std::make_unique<QtMailbox>(std::move(receiver));
}

void QtMessageLoop::runFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    const auto milliseconds = std::min<std::chrono::milliseconds::rep>(duration.count(), INT_MAX);
    QTimer::singleShot(static_cast<int>(std::max<std::chrono::milliseconds::rep>(milliseconds, 0)), &loop,
                       &QEventLoop::quit);
    loop.exec();
}

QtMessageLoop& qtMessageLoop()
{
    static QtMessageLoop loop;
    return loop;
}

} // namespace window
