#pragma once
// Reading the version block of a library (see VersionBlock.h) out of its file,
// without loading it: readVersionInfo finds the section and parses its lines.

#include "platform/automation/VersionBlock.h"

#include <map>
#include <optional>
#include <string>

namespace automation {

struct VersionInfo {
    std::map<std::string, std::string> values; // every KEY=VALUE line of the block
    std::optional<std::string> get(const std::string& key) const;
};

std::optional<VersionInfo> readVersionInfo(const std::string& libraryPath);

} // namespace automation
