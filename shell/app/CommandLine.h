#pragma once
// The program's command line: what a user, a session or a service manager may
// ask of it when it starts. Read before any window exists, so that --help and
// --version answer on a machine without a display.

#include <optional>
#include <string>

namespace app {

struct CommandLine {
    // Start a log as soon as the start-up has finished, by the Start button's
    // path (drive choice, messages and all).
    bool record = false;
};

// Before the application exists: 0 after --help or --version (printed to
// standard output), for the program to end with; nullopt otherwise. Options of
// Qt's own (-platform, -style, ...) may stand anywhere.
std::optional<int> answerHelpOrVersion(int argc, char** argv);

// Once the application has taken its own options out of argv: the options, or
// nullopt after an unknown option or an argument, for which the error and the
// usage went to standard error; the program ends with 2.
std::optional<CommandLine> readCommandLine(int argc, char** argv);

} // namespace app
