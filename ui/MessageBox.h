#pragma once
// Modal message boxes, with one place where tests answer them.
//
// Every message box of the program and the control goes through showMessageBox,
// so the exact title, text, icon and buttons can be checked, and a test (or a
// headless run) can answer it instead of a person. Without a presenter a
// QMessageBox is shown modally, except on the offscreen platform, where nobody
// could answer it: there the box's title and text go to the debug channel at
// warning priority and its default button is taken at once. In a process with
// no widgets at all the same line is written and the answer is OK.

#include <QString>

#include <functional>

class QWidget;

namespace ui {

enum class MessageIcon { None, Stop, Question, Exclamation, Information };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageResult { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

struct MessageBoxRequest {
    QString title; // empty: the application's name
    QString text;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    QWidget* parent = nullptr;
};

using MessageBoxPresenter = std::function<MessageResult(const MessageBoxRequest&)>;

MessageResult showMessageBox(const MessageBoxRequest& request);

// The button a box takes when Enter is pressed: its first, Ok or Yes.
MessageResult defaultResult(MessageButtons buttons);

// Installs a presenter (an empty one restores the real box); returns the previous.
MessageBoxPresenter setMessageBoxPresenter(MessageBoxPresenter presenter);

} // namespace ui
