#pragma once
// The section [Alarms] of the settings file: when an alarm is raised and where
// its changes go besides the system log and the status.
//
//   [Alarms]
//   Level=-60          silence: at or below this many dBFS (-144 to 0)
//   Seconds=30         silence: for this many seconds (1 to 86400)
//   MinHours=24        space: less recording time than this (0 switches it off)
//   Command=/usr/local/bin/veldoran-alarm-mail   run at each change (absolute path)
//   Url=https://monitor.example.org/veldoran     a JSON POST at each change (http or https)
//
// A missing key gives its default; a value that is not one of the key's
// meanings gives the default too, with one warning line that names the
// section, the key, the value (control characters shown as '?') and what is
// used in its place. An empty Command or Url is no command or no webhook.
// Whether the Command can be run and the Url reached is the channel's to say
// (AlarmCommand, WebhookSender), once, when it is given them.

#include "platform/settings/SettingsStore.h"

#include <string>
#include <vector>

namespace alarms {

inline constexpr const char* kAlarmsSection = "Alarms";

// The section's keys, compared exactly ("level" is not read).
namespace keys {
inline constexpr const char* kLevel = "Level";
inline constexpr const char* kSeconds = "Seconds";
inline constexpr const char* kMinHours = "MinHours";
inline constexpr const char* kCommand = "Command";
inline constexpr const char* kUrl = "Url";
} // namespace keys

struct AlarmSettings {
    double silenceLevelDbfs = -60.0;
    int silenceSeconds = 30;
    double minHours = 24.0;
    std::string command;
    std::string url;

    bool operator==(const AlarmSettings&) const = default;
};

// The section as the store holds it now. Each refused value adds one line to
// `refusals` (without its line feed), beginning with "[Alarms] KEY=VALUE";
// so does a key the section does not have (a misspelt "Levle").
AlarmSettings readAlarmSettings(settings::SettingsStore& store, std::vector<std::string>& refusals);

} // namespace alarms
