#pragma once
// The drives the logs are recorded on and listed from: the rule the program
// applies at every start and reload (logger's EnumerateDrives and
// LoadGoodDrives), and that a tool reading the logs without the program applies
// too, so that both look in the same folders.

#include "platform/drives/DriveService.h"
#include "platform/settings/SettingsStore.h"

#include <string>
#include <vector>

namespace core {

// The drives a log may be recorded on, in letter order: fixed and network
// drives of the first 50 roots the service lists (200 characters of roots,
// four per drive), never A: or B:, whose type is never asked for; the listing
// ends at an empty root or one that begins with a control character.
std::vector<std::string> eligibleDrives(drives::DriveService& drives);

struct GoodDrives {
    std::vector<std::string> drives;
    // False when the settings hold no list (none, or an empty Drive0): the
    // machine's first eligible drive, in capitals, stands in for it (none: "").
    bool fromSettings = true;
};

// `stored` is the settings' GoodDrives section as read, in its order.
GoodDrives goodDrivesOf(const settings::KeyValues& stored, const std::vector<std::string>& eligible);

} // namespace core
