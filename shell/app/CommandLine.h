#pragma once
// The program's command line: what a user, a session or a service manager may
// ask of it when it starts. Read before the application exists, so that
// --help, --version and a wrong option answer the same with or without a
// display, and before Qt could end the program for want of one.

#include <optional>

namespace app {

struct CommandLine {
    // Start a log as soon as the start-up has finished, by the Start button's
    // path (drive choice, messages and all).
    bool record = false;
    // Set when the program is to end at once with this status, having made no
    // application: 0 after --help or --version (printed to standard output),
    // 2 after an unknown option or an argument (the error and the usage
    // printed to standard error).
    std::optional<int> endWith;
};

// Qt's own options may stand anywhere and are left to the application, with
// their values: -platform, -platformpluginpath, -platformtheme, -plugin,
// -qmljsdebugger, -qwindowgeometry, -qwindowicon, -qwindowtitle, -reverse,
// -session, -style, -stylesheet, -widgetcount, -testability, and X11's
// -display, -geometry, -title, -icon and -name; each with one dash or two, and
// -style, -stylesheet and -qmljsdebugger also as -NAME=VALUE. Anything else
// that begins with '-' and is none of ours is an unknown option.
CommandLine readCommandLine(int argc, char** argv);

} // namespace app
