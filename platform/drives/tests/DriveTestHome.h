#pragma once
// Every drive test runs with HOME and XDG_CONFIG_HOME in a temporary folder of
// its own, so no test reads or writes the user's real drive map.

#include "platform/settings/IniSettingsStore.h"
#include "tests/support/PrivateHome.h"

#include <filesystem>
#include <string>

namespace drivetest {

using testsupport::readFile;
using testsupport::writeFile;

class PrivateHome : public testsupport::PrivateHome {
protected:
    std::filesystem::path mapPath() const { return configHome() / "Veldoran" / "drives.ini"; }

    // Writes the drive map and returns its path.
    std::string writeMap(const std::string& text) const
    {
        std::filesystem::create_directories(mapPath().parent_path());
        writeFile(mapPath(), text);
        return mapPath().string();
    }
};

} // namespace drivetest
