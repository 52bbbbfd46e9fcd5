// Qt's platform as the programs choose it before Qt starts, and where Qt's own
// messages go once the handler is in: the environment a program is started in,
// and the lines its debug channel then holds.

#include "platform/debug/DebugOutput.h"
#include "platform/window/ToolkitPlatform.h"
#include "platform/window/qt/QtMessages.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Must hold each variable that the choice reads or that a case sets. One left out would keep its
// value from the outside, and the results would then depend on the machine that runs the tests.
constexpr const char* kNames[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"};

// The variables the choice reads, set as a case gives them and put back after.
class Environment {
public:
    explicit Environment(const std::map<std::string, std::string>& values)
    {
        for (const char* name : kNames) {
            // The value is copied into a string before unsetenv, because the pointer from getenv
            // need not stay valid once the environment changes.
            if (const char* value = std::getenv(name))
                saved_[name] = value;
            unsetenv(name);
        }
        for (const auto& [name, value] : values)
            setenv(name.c_str(), value.c_str(), 1);
    }
    ~Environment()
    {
        // All names are cleared before the saved ones return, so a variable that only the case had
        // set disappears. With DISPLAY=:1 outside and a case that sets WAYLAND_DISPLAY, DISPLAY=:1
        // is left and WAYLAND_DISPLAY is unset again.
        for (const char* name : kNames)
            unsetenv(name);
        for (const auto& [name, value] : saved_)
            setenv(name.c_str(), value.c_str(), 1);
    }

private:
    // Holds just the variables that existed, an empty value included; a name that is absent here
    // was unset before and is left unset.
    std::map<std::string, std::string> saved_;
};

std::string platformInForce()
{
    // The null of an unset variable cannot be made into a string, so it becomes a text of its own,
    // which also keeps "unset" apart from "set but empty".
    const char* value = std::getenv("QT_QPA_PLATFORM");
    return value ? value : "(not set)";
}

TEST(ToolkitPlatform, isOffscreenWithoutADisplayAndOffscreenAfterTheDisplaysNamed)
{
    const struct {
        const char* what;
        std::map<std::string, std::string> environment;
        std::vector<std::string> arguments;
        window::PlatformChoice choice;
        // The value of QT_QPA_PLATFORM expected after the choice. Qt tries the names between the
        // semicolons from left to right, so "offscreen" stands last, as the fallback when no named
        // display opens. "(not set)" means that the choice left the variable alone because Qt
        // reads the command line itself.
        const char* platform;
    } cases[] = {
        {"no display", {}, {}, window::PlatformChoice::Offscreen, "offscreen"},
        {"empty display names", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, {}, window::PlatformChoice::Offscreen,
         "offscreen"},
        {"X11", {{"DISPLAY", ":0"}}, {}, window::PlatformChoice::Display, "xcb;offscreen"},
        {"Wayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}, window::PlatformChoice::Display, "wayland;offscreen"},
        {"both, no session type", {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}}, {},
         window::PlatformChoice::Display, "xcb;wayland;offscreen"},
        {"both in a Wayland session",
         {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", "wayland"}},
         {},
         window::PlatformChoice::Display,
         "wayland;xcb;offscreen"},
        {"a platform given in the environment", {{"QT_QPA_PLATFORM", "minimal"}}, {}, window::PlatformChoice::Given,
         "minimal"},
        {"a platform given on the command line", {{"DISPLAY", ":0"}}, {"-platform", "vnc"},
         window::PlatformChoice::Given, "(not set)"},
        {"a platform given with two dashes", {}, {"--record", "--platform", "xcb"}, window::PlatformChoice::Given,
         "(not set)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives to the end of the loop body, so the variables of one case are gone before the next
        // case sets its own.
        const Environment environment(c.environment);
        std::vector<std::string> words{"program"};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        // Built like the argv of main: writable pointers into `words` with a null at the end.
        // `words` must not change from here on, or the pointers would dangle. The null is not
        // counted: "-platform vnc" gives a count of 3 and 4 pointers.
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        debug::ScopedCapture lines;
        EXPECT_EQ(window::chooseToolkitPlatform(static_cast<int>(words.size()), argv.data()), c.choice);
        EXPECT_EQ(platformInForce(), c.platform);
        // One line says that the windows are offscreen for want of a display.
        const std::vector<std::string> expected =
            c.choice == window::PlatformChoice::Offscreen
                ? std::vector<std::string>{"No display is named (neither DISPLAY nor WAYLAND_DISPLAY is set): the "
                                           "windows are offscreen\n"}
                : std::vector<std::string>{};
        EXPECT_EQ(lines.lines(), expected);
    }
}

TEST(ToolkitPlatform, aDisplayLostToOffscreenIsAWarningAndNothingElseIsSaid)
{
    // Four cases start on "offscreen", but a warning is due just in the two where a display was
    // named and no platform was given. With no display, or with offscreen asked for, the same
    // start is what was expected.
    const struct {
        const char* what;
        std::map<std::string, std::string> environment;
        const char* started; // the platform Qt started on
        std::vector<std::string> warnings;
    } cases[] = {
        {"X11 lost", {{"DISPLAY", ":99"}}, "offscreen",
         {"The display (DISPLAY=:99) could not be opened: the windows are offscreen, seen by nobody\n"}},
        {"both lost", {{"DISPLAY", ":99"}, {"WAYLAND_DISPLAY", "w"}}, "offscreen",
         {"The display (DISPLAY=:99, WAYLAND_DISPLAY=w) could not be opened: the windows are offscreen, seen by "
          "nobody\n"}},
        {"X11 opened", {{"DISPLAY", ":0"}}, "xcb", {}},
        {"no display", {}, "offscreen", {}},
        {"offscreen asked for", {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ":0"}}, "offscreen", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Environment environment(c.environment);
        char name[] = "program";
        char* argv[] = {name, nullptr};
        window::chooseToolkitPlatform(1, argv);
        // The capture begins after the choice, because with no display the choice writes a line of
        // its own, which would otherwise fail the "no display" case.
        debug::ScopedCapture lines;
        window::sayWhereWindowsShow(c.started);
        EXPECT_EQ(lines.warnings(), c.warnings);
        // All lines are compared with the same list as the warnings, so a line written at a lower
        // priority fails the test too.
        EXPECT_EQ(lines.lines(), c.warnings);
    }
}

TEST(QtMessages, goToTheDebugChannelOnceAMinuteAndOnlyCriticalOnesAreWarnings)
{
    window::sendQtMessagesToDebugChannel();
    debug::ScopedCapture lines;
    qDebug("a debug message");
    qInfo("an info message");
    // As the offscreen platform says it for each window shown.
    for (int window = 0; window < 4; ++window)
        qWarning("This plugin does not support propagateSizeHints()");
    // These two texts differ in their numbers alone, and just the first is expected below: "window
    // 2 at 300,400" counts as a repeat of "window 1 at 10,20".
    qWarning("window %d at %d,%d", 1, 10, 20);
    qWarning("window %d at %d,%d", 2, 300, 400);
    // The line break inside the message is expected as a blank, so one message stays one line of
    // the channel.
    qCritical("a critical message\nof two lines");
    qCritical("a critical message\nof two lines");
    // Puts Qt's default handler back before the results are compared, so later tests in this
    // process do not inherit the redirection.
    qInstallMessageHandler(nullptr);
    EXPECT_EQ(lines.linesAt(debug::Priority::Debug),
              (std::vector<std::string>{"a debug message\n", "an info message\n",
                                        "This plugin does not support propagateSizeHints()\n",
                                        "window 1 at 10,20\n"}));
    // What an operator must read is never held back.
    EXPECT_EQ(lines.warnings(),
              std::vector<std::string>(2, "a critical message of two lines\n"));
}

} // namespace
