#include "alarms/AlarmSettings.h"

#include "alarms/AlarmText.h"
#include "platform/ascii/AsciiText.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace alarms {
namespace {

// The blanks a hand-edited value may carry around it. A tab or line break
// inside is no blank: it is refused as a control character.
constexpr std::string_view kBlanks = " \t";

// A number that is the whole value, blanks around it aside, written as the
// file has it: '.' is the decimal point whatever the locale, so "-45,5" is no
// number even where a comma is the locale's decimal sign.
template <typename Number>
std::optional<Number> wholeNumber(std::string_view text)
{
    text = ascii::trim(text, kBlanks);
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// A number from `lowest` to `highest`; NaN is within no range.
template <typename Number>
std::optional<Number> numberWithin(std::string_view text, Number lowest, Number highest)
{
    const auto value = wholeNumber<Number>(text);
    if (value && *value >= lowest && *value <= highest)
        return value;
    return std::nullopt;
}

// A text value: trimmed of blanks, and none at all when it holds a control
// character, which no path or address has and which would break the lines
// that name it.
std::optional<std::string> textValue(std::string_view text)
{
    const std::string_view trimmed = ascii::trim(text, kBlanks);
    if (holdsControlCharacter(trimmed))
        return std::nullopt;
    return std::string(trimmed);
}

} // namespace

AlarmSettings readAlarmSettings(settings::SettingsStore& store, std::vector<std::string>& refusals)
{
    const AlarmSettings defaults;
    AlarmSettings settings;
    // The whole section, so that a key present with an empty value (refused
    // where a number is wanted) is told from a missing one (its default, no line).
    for (const auto& [key, text] : store.getAllSettings(kAlarmsSection)) {
        const auto refuse = [&, &name = key, &value = text](const std::string& why) {
            refusals.push_back(std::string("[") + kAlarmsSection + "] " + printableText(name) + "=" +
                               printableText(value) + " " + why);
        };
        if (key == keys::kLevel) {
            if (const auto level = numberWithin(text, -144.0, 0.0))
                settings.silenceLevelDbfs = *level;
            else
                refuse("is not a number of dBFS from -144 to 0: " + numberText(defaults.silenceLevelDbfs) + " used");
        } else if (key == keys::kSeconds) {
            if (const auto seconds = numberWithin(text, 1, 86400))
                settings.silenceSeconds = *seconds;
            else
                refuse("is not a whole number from 1 to 86400: " + std::to_string(defaults.silenceSeconds) + " used");
        } else if (key == keys::kMinHours) {
            if (const auto hours = numberWithin(text, 0.0, 100000.0))
                settings.minHours = *hours;
            else
                refuse("is not a number of hours from 0 (off) to 100000: " + numberText(defaults.minHours) +
                       " used");
        } else if (key == keys::kCommand) {
            if (const auto command = textValue(text))
                settings.command = *command;
            else
                refuse("holds a control character: no command used");
        } else if (key == keys::kUrl) {
            if (const auto url = textValue(text))
                settings.url = *url;
            else
                refuse("holds a control character: no webhook used");
        } else {
            refuse(std::string("is not read: the section's keys are ") + keys::kLevel + ", " + keys::kSeconds + ", " +
                   keys::kMinHours + ", " + keys::kCommand + ", " + keys::kUrl);
        }
    }
    return settings;
}

} // namespace alarms
