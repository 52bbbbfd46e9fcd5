// What each stored setting may be, what the program takes in place of a value
// it refuses, and the warning line that says so.

#include "logger/SettingRules.h"

#include "core/Formatting.h"
#include "core/RunStep.h"
#include "core/SettingsKeys.h"
#include "logger/Settings.h"
#include "platform/ascii/AsciiText.h"
#include "platform/debug/DebugOutput.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace logger {
namespace {

namespace keys = core::keys;

// A list position taken: the whole text is a number below `count`.
std::optional<std::int16_t> takenPosition(const std::string& text, std::int16_t count)
{
    const auto index = settingListIndex(text);
    return index && *index >= 0 && *index < count ? index : std::nullopt;
}

// A number taken: the text begins with one from `lowest` to `highest`.
bool takesNumber(const std::string& text, std::int16_t lowest, std::int16_t highest = INT16_MAX)
{
    return settingLimit(text, lowest, highest).has_value();
}

// The limits take only the values that lead to one of their meanings: a
// MaxTime of 0 would make a new log at every tick.
std::optional<std::int16_t> takenReserve(const std::string& text)
{
    return settingLimit(text, 10);
}

std::optional<std::int16_t> takenMaxTime(const std::string& text)
{
    return settingLimit(text, 1);
}

std::optional<std::int16_t> takenAutoDelete(const std::string& text)
{
    return settingLimit(text, 0, 1);
}

const char* offOn(std::int16_t value)
{
    return value != 0 ? "on" : "off";
}

const char* const kActions[] = {"inactive", "start record", "stop record", "start play", "stop play"};

// The display option the window is arranged by for a stored text, as
// shell::ApplyDisplayMode reads it (DisplayMode.h): the empty text and one that
// begins with a control character give 2, a text of blanks 0, a number that
// does not fit 16 bits keeps the option in force, and any other option than 0,
// 1 and 2 leaves the window's width and panels as they are.
std::string displayUsed(const std::string& text)
{
    const char* const options[] = {"record", "playback", "both"};
    const auto option = core::displayOptionOf(text);
    if (!option)
        return "the option in force";
    if (*option >= 0 && *option <= 2)
        return options[*option];
    return std::to_string(*option) + ", which arranges nothing,";
}

// A value as a line can carry it: a control character (a stored line break)
// shows as \xNN, so the warning stays one line.
std::string shown(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (ascii::isControl(c))
            out += std::string("\\x") + ascii::hexDigit(byte >> 4) + ascii::hexDigit(byte);
        else
            out += c;
    }
    return out;
}

// One key read by number: what the line says is accepted, whether the text is
// taken, and what is used in place of a refused one.
struct NumberKey {
    const char* section;
    const char* key;
    const char* accepted;
    std::function<bool(const std::string&)> takes;
    std::function<std::string(const std::string&)> used;
};

const std::vector<NumberKey>& numberKeys()
{
    static const std::vector<NumberKey> table = {
        {keys::kRecordProperties, keys::kSamples, "one of 0, 1, 2, 3 (8000, 11025, 22050, 44100)",
         [](const std::string& t) { return takenPosition(t, 4).has_value(); },
         [](const std::string& t) { return std::to_string(sampleRateSetting(t)); }},
        {keys::kRecordProperties, keys::kBits, "one of 0, 1 (8 bits, 16 bits)",
         [](const std::string& t) { return takenPosition(t, 2).has_value(); },
         [](const std::string& t) { return std::to_string(bitsSetting(t)) + " bits"; }},
        {keys::kRecordProperties, keys::kChannels, "one of 0, 1 (mono, stereo)",
         [](const std::string& t) { return takenPosition(t, 2).has_value(); },
         [](const std::string& t) { return std::string(channelsSetting(t) == 2 ? "stereo" : "mono"); }},
        {keys::kLimits, keys::kMaxTime, "a whole number of minutes from 1 to 32767",
         [](const std::string& t) { return takenMaxTime(t).has_value(); },
         [](const std::string& t) { return std::to_string(maxTimeSetting(t)); }},
        {keys::kLimits, keys::kReserve, "a whole number of megabytes from 10 to 32767",
         [](const std::string& t) { return takenReserve(t).has_value(); },
         [](const std::string& t) { return std::to_string(reserveSetting(t)); }},
        {keys::kLimits, keys::kAutoDelete, "one of 0, 1 (off, on)",
         [](const std::string& t) { return takenAutoDelete(t).has_value(); },
         [](const std::string& t) { return std::string(offOn(autoDeleteSetting(t))); }},
        {keys::kAudio, keys::kClick, "one of 0, 1 (off, on)", [](const std::string& t) { return takesNumber(t, 0, 1); },
         [](const std::string& t) { return std::string(offOn(clickSetting(t))); }},
        {keys::kDisplay, keys::kOption, "one of 0, 1, 2 (record, playback, both)",
         [](const std::string& t) { return takesNumber(t, 0, 2); }, displayUsed},
    };
    return table;
}

// A drive of the list: a letter and a colon, a root's backslash allowed and
// blanks around it ignored, as the drive services read it.
bool isDrive(const std::string& text)
{
    const std::string_view drive = ascii::trim(text, " ");
    const bool letter = !drive.empty() && ascii::upper(drive[0]) >= 'A' && ascii::upper(drive[0]) <= 'Z';
    return letter && (drive.substr(1) == ":" || drive.substr(1) == ":\\");
}

} // namespace

std::int32_t sampleRateSetting(const std::string& text)
{
    return kSampleRates[takenPosition(text, static_cast<std::int16_t>(std::size(kSampleRates))).value_or(0)];
}

std::int16_t bitsSetting(const std::string& text)
{
    return takenPosition(text, 2).value_or(0) == 1 ? 16 : 8;
}

std::int16_t channelsSetting(const std::string& text)
{
    return takenPosition(text, 2).value_or(0) == 1 ? 2 : 1;
}

std::int16_t reserveSetting(const std::string& text)
{
    return takenReserve(text).value_or(10);
}

std::int16_t maxTimeSetting(const std::string& text)
{
    return takenMaxTime(text).value_or(60);
}

std::int16_t autoDeleteSetting(const std::string& text)
{
    return takenAutoDelete(text).value_or(1);
}

std::int16_t clickSetting(const std::string& text)
{
    return settingNumber(text).value_or(0);
}

std::int16_t triggerSetting(const std::string& text)
{
    const std::int16_t action = settingNumber(text).value_or(0);
    return action < 0 ? 0 : action;
}

void reportRefusedSettings(LoggerContext& ctx, const char* where)
{
    settings::SettingsStore& store = ctx.store;
    const auto refused = [&](const char* section, const std::string& key, const std::string& text,
                             const std::string& why) {
        debug::write(std::string(where) + ": [" + section + "] " + key + "=" + shown(text) + " " + why + "\n",
                     debug::Priority::Warning);
    };
    // Whole sections, so that a key present with an empty value is told from a
    // missing one, which a first start has and which gets no line.
    const auto stored = [&](const char* section) {
        settings::KeyValues values;
        core::runStep(where, [&] { values = store.getAllSettings(section); });
        return values;
    };

    for (const char* section : {keys::kRecordProperties, keys::kLimits, keys::kAudio, keys::kDisplay}) {
        std::vector<const NumberKey*> rules; // the section's own
        std::string known;
        for (const NumberKey& rule : numberKeys())
            if (rule.section == std::string_view(section)) {
                rules.push_back(&rule);
                known += (known.empty() ? "" : ", ") + std::string(rule.key);
            }
        for (const auto& [key, text] : stored(section)) {
            // Keys are compared exactly: "maxtime" is no MaxTime.
            const auto found = std::find_if(rules.begin(), rules.end(),
                                            [&name = key](const NumberKey* rule) { return name == rule->key; });
            const NumberKey* rule = found == rules.end() ? nullptr : *found;
            if (!rule)
                refused(section, key, text, "is not read: the section's keys are " + known);
            else if (!rule->takes(text))
                refused(section, key, text,
                        std::string("is not ") + rule->accepted + ": " + rule->used(text) + " used");
        }
    }

    // Triggers are read by their place in the section, whatever their keys.
    const settings::KeyValues triggers = stored(keys::kTriggers);
    for (std::size_t i = 0; i < triggers.size(); ++i) {
        const auto& [key, text] = triggers[i];
        if (i >= std::size(ctx.state.triggerActions)) {
            refused(keys::kTriggers, key, text, "is not read: the section's first four keys are triggers 1 to 4");
            continue;
        }
        if (takesNumber(text, 0, 4))
            continue;
        const std::int16_t action = triggerSetting(text);
        refused(keys::kTriggers, key, text,
                std::string("is not one of 0, 1, 2, 3, 4 (inactive, start record, stop record, start play, stop "
                            "play): ") +
                    (action <= 4 ? kActions[action] : kActions[0]) + " used");
    }

    const settings::KeyValues drives = stored(keys::kGoodDrives);
    for (std::size_t i = 0; i < drives.size(); ++i) {
        const auto& [key, text] = drives[i];
        if (isDrive(text))
            continue;
        if (i == 0 && text.empty()) {
            const std::string first =
                ascii::upper(ctx.state.allDrives.empty() ? std::string() : ctx.state.allDrives.front());
            refused(keys::kGoodDrives, key, text,
                    "is not a drive such as C:: the machine's first drive, " + (first.empty() ? "none" : first) +
                        ", used in place of the whole list");
            return;
        }
        refused(keys::kGoodDrives, key, text, "is not a drive such as C:: kept in the list, never recorded on");
    }
}

} // namespace logger
