#pragma once
// The platform a program's Qt application runs on (QT_QPA_PLATFORM), chosen
// by the program when nobody else has chosen one, so that a program started
// by a service manager or on a machine without a display runs offscreen
// instead of aborting: Qt ends the process when no platform plugin starts,
// and a service restarted after each such end would abort again and again.
//
// The choice is made before the application exists and needs no toolkit: a
// container that loads Qt only for windows (peltavox-host) asks it before it
// decides whether to load Qt at all.

#include <string_view>

namespace window {

// What chooseToolkitPlatform did.
enum class PlatformChoice {
    Given,     // QT_QPA_PLATFORM or a -platform option names one: left as it is
    Offscreen, // no display is named: offscreen
    Display,   // the named display's platforms, offscreen after them
};

// When neither QT_QPA_PLATFORM is set nor a -platform option (Qt's own, one
// or two dashes, its value in the next argument) stands among the arguments:
// with neither DISPLAY nor WAYLAND_DISPLAY set, sets QT_QPA_PLATFORM to
// "offscreen" and writes one debug line saying so; with a display named, to
// the platforms of the displays named (xcb for DISPLAY, wayland for
// WAYLAND_DISPLAY, wayland first in a session whose XDG_SESSION_TYPE is
// wayland) followed by offscreen, which Qt tries in that order, so that a
// display that cannot be opened leaves the program running unseen.
// Call before the application is made, on the main thread, before any other
// thread reads the environment.
PlatformChoice chooseToolkitPlatform(int argc, char** argv);

// Once the application has started on `platformName`: a warning on the debug
// channel when chooseToolkitPlatform named a display's platforms but Qt fell
// back to offscreen, because an operator who started the program on a display
// then sees no window of it. The choice is the process's last one (this
// library is shared, so a container's choice is seen where it loads Qt).
void sayWhereWindowsShow(std::string_view platformName);

// True when windows shown on the platform in force reach nobody: the first
// platform QT_QPA_PLATFORM names is offscreen or minimal.
bool headlessPlatform();

} // namespace window
