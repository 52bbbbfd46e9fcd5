/*
 * Answers a message box request in one of three ways, tried in this order: the installed
 * presenter, a line on the debug channel with a fixed answer, or a real QMessageBox. The
 * conversions to and from Qt's values serve only the last. The presenter is a single object for
 * the whole process, kept without a lock, so install and use it on one thread.
 */
#include "ui/MessageBox.h"

#include "platform/debug/DebugOutput.h"

#include <QApplication>
#include <QMessageBox>

namespace ui {
namespace {

MessageBoxPresenter& presenter()
{
    // Made on first use, so a presenter can be installed even while other static objects are still
    // being set up.
    static MessageBoxPresenter p;
    return p;
}

QMessageBox::Icon toQt(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Stop: return QMessageBox::Critical;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::Exclamation: return QMessageBox::Warning;
    case MessageIcon::Information: return QMessageBox::Information;
    // Named instead of left to a default, so that a compiler can warn when a new icon has no case
    // here.
    case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons toQt(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageButtons::Ok: break;
    }
    return QMessageBox::Ok;
}

// A box closed without a click reports its escape button, which Qt chooses: Cancel where there is
// one, No for Yes/No, and Ok when it stands alone.
MessageResult fromQt(int button)
{
    switch (button) {
    case QMessageBox::Cancel: return MessageResult::Cancel;
    case QMessageBox::Yes: return MessageResult::Yes;
    case QMessageBox::No: return MessageResult::No;
    default: return MessageResult::Ok;
    }
}

} // namespace

MessageResult defaultResult(MessageButtons buttons)
{
    return buttons == MessageButtons::YesNo || buttons == MessageButtons::YesNoCancel ? MessageResult::Yes
                                                                                      : MessageResult::Ok;
}

MessageResult showMessageBox(const MessageBoxRequest& request)
{
    // Comes first, so a presenter is asked even in a process with no application object. It gets
    // the request unchanged, with an empty title still empty.
    if (presenter())
        return presenter()(request);
    const QString title = request.title.isEmpty() ? QCoreApplication::applicationName() : request.title;
    auto answerUnseen = [&](MessageResult answer, const char* why) {
        // All four texts go into one arg() call, so a "%1" inside a title or text is not taken for
        // a place to fill.
        debug::write(QStringLiteral("Message box \"%1\": %2 (answered %3: %4)\n")
                         .arg(title, QString(request.text).replace(u'\n', u' '),
                              answer == MessageResult::Yes ? QStringLiteral("Yes") : QStringLiteral("OK"),
                              QLatin1String(why))
                         .toStdString(),
                     debug::Priority::Warning);
        return answer;
    };
    // A process with no widgets (a command-line host recording through the
    // capture control) has nobody to ask; it still says what it was told.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return answerUnseen(MessageResult::Ok, "no windows");
    // Offscreen, a box would wait for ever: an unattended logger says what it
    // would have asked, and goes on as if the default button was pressed.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return answerUnseen(defaultResult(request.buttons), "no display");
    QMessageBox box(toQt(request.icon), title, request.text, toQt(request.buttons), request.parent);
    // exec() runs an event loop of its own, so timers and slots of the program go on while the box
    // is open.
    return fromQt(box.exec());
}

MessageBoxPresenter setMessageBoxPresenter(MessageBoxPresenter p)
{
    // A std::function that was moved from has an unspecified value, so the new presenter has to be
    // assigned before anything asks for it.
    MessageBoxPresenter previous = std::move(presenter());
    presenter() = std::move(p);
    return previous;
}

} // namespace ui
