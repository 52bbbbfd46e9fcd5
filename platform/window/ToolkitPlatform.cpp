/*
 * Settles QT_QPA_PLATFORM from the environment and the arguments, and later reports how that
 * turned out. The choice is kept in a plain static that the later report reads, so choosing has to
 * come first. The headless check uses no stored state and reads the variable afresh, so it also
 * sees a value set from outside.
 */
#include "platform/window/ToolkitPlatform.h"

#include "platform/debug/DebugOutput.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace window {
namespace {

PlatformChoice lastChoice = PlatformChoice::Given;

const char* valueOf(const char* name)
{
    // A variable set to the empty string counts as unset.
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// Qt reads "-platform NAME" and "--platform NAME" anywhere on the line.
bool platformOptionGiven(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (argv[i] && (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0))
            return true;
    return false;
}

PlatformChoice choosePlatform(int argc, char** argv)
{
    if (valueOf("QT_QPA_PLATFORM") || platformOptionGiven(argc, argv))
        return PlatformChoice::Given;
    const bool x11 = valueOf("DISPLAY");
    const bool wayland = valueOf("WAYLAND_DISPLAY");
    if (!x11 && !wayland) {
        // The overwrite flag matters: an empty QT_QPA_PLATFORM gets this far, and with 0 setenv
        // would leave it empty.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        debug::write("No display is named (neither DISPLAY nor WAYLAND_DISPLAY is set): the windows are offscreen\n");
        return PlatformChoice::Offscreen;
    }
    // Qt's own order: xcb, unless the session says it is a Wayland one.
    const char* session = valueOf("XDG_SESSION_TYPE");
    // With both displays named and a session type of "x11" this is false, giving
    // "xcb;wayland;offscreen"; with only WAYLAND_DISPLAY set it is true, giving
    // "wayland;offscreen".
    const bool waylandFirst = wayland && (!x11 || (session && std::strcmp(session, "wayland") == 0));
    std::string platforms;
    if (waylandFirst)
        platforms += "wayland;";
    if (x11)
        platforms += "xcb;";
    if (wayland && !waylandFirst)
        platforms += "wayland;";
    platforms += "offscreen";
    setenv("QT_QPA_PLATFORM", platforms.c_str(), 1);
    return PlatformChoice::Display;
}

} // namespace

PlatformChoice chooseToolkitPlatform(int argc, char** argv)
{
    // A repeated call finds the variable set by the first one and records Given, which silences
    // the later warning.
    lastChoice = choosePlatform(argc, argv);
    return lastChoice;
}

void sayWhereWindowsShow(std::string_view platformName)
{
    if (lastChoice != PlatformChoice::Display || platformName != "offscreen")
        return;
    std::string named;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = valueOf(name))
            named += (named.empty() ? "" : ", ") + std::string(name) + "=" + value;
    debug::write("The display (" + named + ") could not be opened: the windows are offscreen, seen by nobody\n",
                 debug::Priority::Warning);
}

bool headlessPlatform()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform)
        return false;
    // Cuts at the first plugin option or list separator: "wayland;offscreen" gives "wayland", so a
    // fallback to offscreen does not count as headless here.
    const std::string name(platform, std::strcspn(platform, ":;"));
    return name == "offscreen" || name == "minimal";
}

} // namespace window
