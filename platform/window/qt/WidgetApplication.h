#pragma once
// Qt's application with widgets, for a program that starts without Qt and
// loads this library with dlopen only when it is to show windows.
//
// veldoranWidgetApplicationStart makes the application (the platform plugin
// from the environment, as Qt chooses it, see ToolkitPlatform.h), with Qt's
// messages sent to the debug channel (QtMessages.h), names it, installs the
// Qt message loop and returns that loop; veldoranWidgetApplicationEnd destroys
// the application again, after the program has closed every window and mailbox.
// Both run on the program's main thread.

#include "platform/window/MessageLoop.h"

extern "C" {
// `argc` and `argv` must live as long as the application. Null when a Qt
// application already exists.
window::MessageLoop* veldoranWidgetApplicationStart(int* argc, char** argv, const char* applicationName);
void veldoranWidgetApplicationEnd();
}

namespace window {
using WidgetApplicationStart = decltype(&veldoranWidgetApplicationStart);
using WidgetApplicationEnd = decltype(&veldoranWidgetApplicationEnd);
constexpr const char* kWidgetApplicationLibrary = "libveldoran_window_qt.so";
} // namespace window
