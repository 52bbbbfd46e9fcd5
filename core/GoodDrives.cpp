// The eligible drives and the selected ones.

#include "core/GoodDrives.h"

#include "platform/ascii/AsciiText.h"

#include <algorithm>

namespace core {

std::vector<std::string> eligibleDrives(drives::DriveService& drives)
{
    std::vector<std::string> found;
    const std::vector<std::string> roots = drives.logicalDrives();
    const std::size_t listed = std::min<std::size_t>(roots.size(), 200 / 4);
    for (std::size_t i = 0; i < listed && i <= 1000; ++i) {
        const std::string candidate = roots[i].substr(0, 2);
        if (candidate.empty() || static_cast<unsigned char>(candidate[0]) < ' ')
            break;
        const char letter = ascii::lower(candidate[0]);
        if (letter == 'a' || letter == 'b')
            continue;
        const int type = drives.driveType(candidate + "\\");
        if (type == drives::DriveFixed || type == drives::DriveRemote)
            found.push_back(candidate);
    }
    return found;
}

GoodDrives goodDrivesOf(const settings::KeyValues& stored, const std::vector<std::string>& eligible)
{
    GoodDrives good;
    if (!stored.empty() && !stored.front().second.empty()) {
        for (const auto& [key, value] : stored)
            good.drives.push_back(value);
        return good;
    }
    good.fromSettings = false;
    good.drives = {ascii::upper(eligible.empty() ? std::string() : eligible.front())};
    return good;
}

} // namespace core
