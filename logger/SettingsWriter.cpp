/*
 * Turns typed settings into section, key and decimal text and hands them to the settings store.
 * Single numbers find their place through one switch, while triggers and drives build numbered
 * keys from a prefix. Values are written as given, with no range check here; the limits are
 * applied when the settings are read.
 */
#include "logger/SettingsWriter.h"

#include "core/RunStep.h"
#include "core/SettingsKeys.h"

namespace logger {
namespace {

struct Place {
    const char* section;
    const char* key;
};

Place placeOf(NumberSetting setting)
{
    using namespace core::keys;
    switch (setting) {
    case NumberSetting::Samples: return {kRecordProperties, kSamples};
    case NumberSetting::Bits: return {kRecordProperties, kBits};
    case NumberSetting::Channels: return {kRecordProperties, kChannels};
    case NumberSetting::MaxTime: return {kLimits, kMaxTime};
    case NumberSetting::Reserve: return {kLimits, kReserve};
    case NumberSetting::AutoDelete: return {kLimits, kAutoDelete};
    case NumberSetting::AudioClick: return {kAudio, kClick};
    case NumberSetting::DisplayOption: return {kDisplay, kOption};
    }
    return {kLimits, kMaxTime}; // not reached: every setting is named above
}

} // namespace

void saveNumber(settings::SettingsStore& store, NumberSetting setting, std::int64_t value)
{
    const Place place = placeOf(setting);
    store.saveSetting(place.section, place.key, std::to_string(value));
}

void saveTrigger(settings::SettingsStore& store, std::size_t index, std::int64_t action)
{
    // Trigger keys count from 1, so index 0 is written as "Trigger1"; the drive keys below count
    // from 0.
    store.saveSetting(core::keys::kTriggers, core::keys::kTriggerPrefix + std::to_string(index + 1),
                      std::to_string(action));
}

void saveGoodDrives(settings::SettingsStore& store, const std::vector<std::string>& drives)
{
    // Has to run before the loop, as it would otherwise remove the new entries too. With an empty
    // list it is the only step.
    core::runStep("saveGoodDrives", [&] { store.deleteSection(core::keys::kGoodDrives); });
    for (std::size_t i = 0; i < drives.size(); ++i)
        core::runStep("saveGoodDrives", [&] {
            store.saveSetting(core::keys::kGoodDrives, core::keys::kDrivePrefix + std::to_string(i), drives[i]);
        });
}

} // namespace logger
