#pragma once
// Writing the settings: one typed call per setting, so that every writer names
// what it saves rather than a section and a key, and every value goes to the
// store as the decimal text of a whole number. The sections and keys are those
// of core/SettingsKeys.h.
//
// Each call is one step or a few independent ones: a store that fails throws
// from the call that failed (saveGoodDrives runs each of its steps on its own,
// so one that fails does not keep the others from running).

#include "platform/settings/SettingsStore.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace logger {

enum class NumberSetting {
    Samples,       // "RecordProperties"/"Samples": list position 0..3
    Bits,          // "RecordProperties"/"Bits": 0..1
    Channels,      // "RecordProperties"/"Channels": 0..1
    MaxTime,       // "Limits"/"MaxTime": minutes
    Reserve,       // "Limits"/"Reserve": megabytes
    AutoDelete,    // "Limits"/"AutoDelete": 0 or 1
    AudioClick,    // "Audio"/"Click": 0 or 1
    DisplayOption, // "Display"/"Option": 0, 1 or 2
};

void saveNumber(settings::SettingsStore& store, NumberSetting setting, std::int64_t value);

// "Triggers"/"Trigger<n>" of trigger `index` (0 for "Trigger1").
void saveTrigger(settings::SettingsStore& store, std::size_t index, std::int64_t action);

// The section "GoodDrives" rewritten whole: deleted, then "Drive0", "Drive1",
// ... in the order given, so no key of a longer list survives. Each step runs
// even if an earlier one failed (its reason goes to the debug channel).
void saveGoodDrives(settings::SettingsStore& store, const std::vector<std::string>& drives);

} // namespace logger
