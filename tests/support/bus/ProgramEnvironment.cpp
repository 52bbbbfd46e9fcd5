/*
 * Lays out a private home below a root folder and tells a child process of it through environment
 * variables; the drive map goes below the folder that XDG_CONFIG_HOME names, so both functions
 * need the same root.
 */
#include "tests/support/bus/ProgramEnvironment.h"

#include <fstream>

QProcessEnvironment programEnvironment(const PrivateBus& bus, const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    const auto folder = [&](const char* name) { return QString::fromStdString((root / name).string()); };
    fs::create_directories(root / "home");
    fs::create_directories(root / "runtime");
    // A runtime folder must be open to its owner alone (0700), while create_directories leaves the
    // mode to the umask.
    fs::permissions(root / "runtime", fs::perms::owner_all);
    QProcessEnvironment env = bus.childEnvironment();
    env.insert("HOME", folder("home"));
    env.insert("XDG_CONFIG_HOME", folder("config"));
    env.insert("XDG_DATA_HOME", folder("data"));
    env.insert("XDG_RUNTIME_DIR", folder("runtime"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VELDORAN_DEBUG_FILE", folder("debug.log"));
    return env;
}

void mapDriveC(const std::filesystem::path& root, const std::filesystem::path& folder)
{
    std::filesystem::create_directories(root / "config/Veldoran");
    std::filesystem::create_directories(folder);
    std::ofstream(root / "config/Veldoran/drives.ini") << "C=" << folder.string() << "\nC.Type=3\n";
}
