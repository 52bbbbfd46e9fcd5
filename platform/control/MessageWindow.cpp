#include "platform/control/MessageWindow.h"

#include "platform/automation/Dispatch.h"
#include "ui/MessageBox.h"

#include <QCoreApplication>
#include <QEvent>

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

} // namespace

MessageWindow::MessageWindow(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler))
{
    setObjectName(QStringLiteral("ControlWindow"));
}

MessageWindow::~MessageWindow() = default;

void MessageWindow::postMessage(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam)
{
    QCoreApplication::postEvent(this, new WindowMessageEvent(message, wparam, lparam));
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
    if (event->type() != kWindowMessage)
        return QObject::event(event);
    auto* m = static_cast<WindowMessageEvent*>(event);
    sendMessage(m->message, m->wparam, m->lparam);
    return true;
}

} // namespace control
