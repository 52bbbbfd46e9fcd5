#include "alarms/AlarmSettings.h"

namespace alarms {

// Placeholder until the section's rules are written: every key at its default.
AlarmSettings readAlarmSettings(settings::SettingsStore&, std::vector<std::string>&)
{
    return {};
}

} // namespace alarms
