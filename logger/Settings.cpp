// Reading the settings into the shared state and applying the recording format.

#include "logger/Settings.h"

#include "core/Formatting.h"
#include "core/RunStep.h"
#include "core/SettingsKeys.h"
#include "logger/Availability.h"
#include "logger/DriveInventory.h"
#include "logger/RecordPanel.h"
#include "platform/debug/DebugOutput.h"

#include <QLabel>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace logger {
namespace {

// The rates the list position of RecordProperties/Samples stands for.
constexpr std::int32_t kRates[] = {8000, 11025, 22050, 44100};

} // namespace

std::optional<std::int16_t> settingNumber(const std::string& text)
{
    if (text.find_first_not_of(" \t") == std::string::npos)
        return std::nullopt;
    const double rounded = core::roundHalfEven(core::leadingNumber(text));
    if (!std::isfinite(rounded) || rounded < INT16_MIN || rounded > INT16_MAX)
        return std::nullopt;
    return static_cast<std::int16_t>(rounded);
}

std::optional<std::int16_t> settingListIndex(const std::string& text)
{
    static const std::regex number(R"(\s*[-+]?(\d+(\.\d*)?|\.\d+)([eE][-+]?\d+)?\s*)");
    if (!std::regex_match(text, number))
        return std::nullopt;
    return settingNumber(text);
}

std::optional<std::int16_t> settingLimit(const std::string& text, std::int16_t lowest,
                                         std::optional<std::int16_t> highest)
{
    static const std::regex leadingNumber(R"(\s*[-+]?(\d|\.\d)[\s\S]*)");
    if (!std::regex_match(text, leadingNumber))
        return std::nullopt;
    const auto number = settingNumber(text);
    if (!number || *number < lowest || (highest && *number > *highest))
        return std::nullopt;
    return number;
}

bool LogRunning(CaptureControl& control)
{
    try {
        return control.recording();
    } catch (const CaptureControlError&) {
        return false;
    }
}

void ShowTimeAvailable(LoggerContext& ctx)
{
    if (RecordPanel* panel = ctx.panel)
        core::runStep("ShowTimeAvailable", [&] {
            panel->lblTimeLeft->setText(LogRunning(ctx.control)
                                            ? FormatTimeAvailableAt(ctx.state, ctx.state.currentBytesPerSecond, 0)
                                            : FormatTimeAvailable(ctx.state, ctx.control, 0));
        });
}

void ShowRecordingFormat(LoggerContext& ctx)
{
    CaptureControl& control = ctx.control;
    const char* const where = "ShowRecordingFormat";
    if (RecordPanel* panel = ctx.panel) {
        core::runStep(where, [&] { panel->lblBytesPerSecond->setText(core::formatGrouped(BytesPerSecond(control))); });
        core::runStep(where, [&] { panel->lblSamples->setText(core::formatGrouped(control.samplesPerSec())); });
        core::runStep(where, [&] { panel->lblBits->setText(QString::number(control.bitsPerSample()) + " bits"); });
        core::runStep(where, [&] {
            const std::int16_t channels = control.channels();
            if (channels == 1)
                panel->lblChannels->setText("Mono");
            else if (channels == 2)
                panel->lblChannels->setText("Stereo");
        });
    }
    core::runStep(where, [&] { ctx.state.currentBytesPerSecond = BytesPerSecond(control); });
}

void ShowPendingFormat(LoggerContext& ctx)
{
    if (!ctx.state.formatPending)
        return;
    ctx.state.formatPending = false;
    ShowRecordingFormat(ctx);
    ShowTimeAvailable(ctx);
}

void LoadSettings(LoggerContext& ctx)
{
    core::ProgramState& state = ctx.state;
    settings::SettingsStore& store = ctx.store;
    CaptureControl& control = ctx.control;
    const char* const where = "LoadSettings";

    core::runStep(where, [&] {
        const auto index = settingListIndex(store.getSetting(core::keys::kRecordProperties, core::keys::kSamples));
        control.setSamplesPerSec(index && *index >= 0 && *index <= 3 ? kRates[*index] : kRates[0]);
    });
    core::runStep(where, [&] {
        const auto index = settingListIndex(store.getSetting(core::keys::kRecordProperties, core::keys::kBits));
        control.setBitsPerSample(index && *index == 1 ? 16 : 8);
    });
    core::runStep(where, [&] {
        const auto index = settingListIndex(store.getSetting(core::keys::kRecordProperties, core::keys::kChannels));
        control.setChannels(index && *index == 1 ? 2 : 1);
    });

    // A running log keeps the format it is recorded in, on the panel and in its
    // size and rollover arithmetic; the recorder shows the new one when the log
    // ends, and the next log is recorded in it.
    if (LogRunning(control))
        state.formatPending = true;
    else
        ShowRecordingFormat(ctx);
    ShowTimeAvailable(ctx);

    // The limits take only the values that lead to one of their meanings: a
    // MaxTime of 0 would make a new log at every tick.
    auto limit = [&](const char* key, std::int16_t lowest, std::optional<std::int16_t> highest,
                     std::int16_t missing) {
        return settingLimit(store.getSetting(core::keys::kLimits, key), lowest, highest).value_or(missing);
    };
    core::runStep(where, [&] { state.reserve = limit(core::keys::kReserve, 10, std::nullopt, 10); });
    core::runStep(where, [&] { state.maxTime = limit(core::keys::kMaxTime, 1, std::nullopt, 60); });
    core::runStep(where, [&] { state.autoDelete = limit(core::keys::kAutoDelete, 0, 1, 1); });
    core::runStep(where, [&] {
        state.audioClick = settingNumber(store.getSetting(core::keys::kAudio, core::keys::kClick)).value_or(0);
    });
    core::runStep(where, [&] {
        const settings::KeyValues triggers = store.getAllSettings(core::keys::kTriggers);
        for (std::size_t i = 0; i < state.triggerActions.size(); ++i) {
            std::int16_t action = 0;
            if (i < triggers.size())
                action = settingNumber(triggers[i].second).value_or(0);
            state.triggerActions[i] = action < 0 ? 0 : action;
        }
    });
}

namespace {

// `section`/`key`="text" for a line that names a stored value.
std::string storedValue(const char* section, const std::string& key, const std::string& text)
{
    return std::string(section) + "/" + key + "=\"" + text + "\"";
}

} // namespace

void ReloadSettings(LoggerContext& ctx)
{
    core::ProgramState& state = ctx.state;
    settings::SettingsStore& store = ctx.store;
    namespace keys = core::keys;
    const char* const where = "ReloadSettings";

    // What is stored, before the start's rules read it: a value those rules do
    // not take is named in the line.
    struct Read {
        const char* section;
        const char* key;
        std::string text;
    };
    std::vector<Read> stored;
    bool holdsAny = false;
    core::runStep(where, [&] {
        for (const char* key : {keys::kSamples, keys::kBits, keys::kChannels})
            stored.push_back({keys::kRecordProperties, key, store.getSetting(keys::kRecordProperties, key)});
        for (const char* key : {keys::kMaxTime, keys::kReserve, keys::kAutoDelete})
            stored.push_back({keys::kLimits, key, store.getSetting(keys::kLimits, key)});
        stored.push_back({keys::kAudio, keys::kClick, store.getSetting(keys::kAudio, keys::kClick)});
        for (const char* section : {keys::kRecordProperties, keys::kLimits, keys::kAudio, keys::kTriggers,
                                    keys::kGoodDrives})
            holdsAny = holdsAny || !store.getAllSettings(section).empty();
    });
    // Nothing to read (the file gone, or one that reads as no settings at all,
    // as a half-edited file can): what is in force is kept rather than the
    // defaults put in its place, which could move the recording to another drive.
    if (!holdsAny) {
        debug::write(std::string(where) + ": the settings were not re-read: the store holds no settings (no file, "
                                          "or one that cannot be read as settings, left as it is); the settings in "
                                          "force are kept\n",
                     debug::Priority::Warning);
        return;
    }
    settings::KeyValues triggers;
    core::runStep(where, [&] { triggers = store.getAllSettings(keys::kTriggers); });

    core::runStep(where, [&] { LoadGoodDrives(ctx); });
    core::runStep(where, [&] { RefreshDriveSpace(ctx); });
    core::runStep(where, [&] { LoadSettings(ctx); });

    std::int32_t rate = 0;
    std::int16_t bits = 0;
    std::int16_t channels = 0;
    core::runStep(where, [&] {
        rate = ctx.control.samplesPerSec();
        bits = ctx.control.bitsPerSample();
        channels = ctx.control.channels();
    });
    const auto inForce = [&](const char* key) -> int {
        const std::string k = key;
        if (k == keys::kSamples)
            return static_cast<int>(std::find(std::begin(kRates), std::end(kRates), rate) - std::begin(kRates));
        if (k == keys::kBits)
            return bits == 16 ? 1 : 0;
        if (k == keys::kChannels)
            return channels == 2 ? 1 : 0;
        if (k == keys::kMaxTime)
            return state.maxTime;
        if (k == keys::kReserve)
            return state.reserve;
        if (k == keys::kAutoDelete)
            return state.autoDelete;
        return state.audioClick;
    };
    std::string notTaken;
    const auto name = [&](const std::string& value) { notTaken += (notTaken.empty() ? "" : " ") + value; };
    for (const Read& read : stored) {
        if (read.text.empty())
            continue;
        const bool listIndex = std::string(read.section) == keys::kRecordProperties;
        const auto number = listIndex ? settingListIndex(read.text) : settingNumber(read.text);
        if (!number || *number != inForce(read.key))
            name(storedValue(read.section, read.key, read.text));
    }
    for (std::size_t i = 0; i < triggers.size() && i < state.triggerActions.size(); ++i) {
        const auto action = settingNumber(triggers[i].second);
        if (!triggers[i].second.empty() && (!action || *action < 0))
            name(storedValue(keys::kTriggers, triggers[i].first, triggers[i].second));
    }

    std::string drives;
    for (const std::string& drive : state.goodDrives)
        drives += (drives.empty() ? "" : ",") + drive;
    std::string line = "ReloadSettings: the settings were re-read: Samples=" + std::to_string(rate) +
                       " Bits=" + std::to_string(bits) + " Channels=" + std::to_string(channels) +
                       " MaxTime=" + std::to_string(state.maxTime) + " Reserve=" + std::to_string(state.reserve) +
                       " AutoDelete=" + std::to_string(state.autoDelete) +
                       " Click=" + std::to_string(state.audioClick) + " Triggers=";
    for (std::size_t i = 0; i < state.triggerActions.size(); ++i)
        line += (i ? "," : "") + std::to_string(state.triggerActions[i]);
    line += " Drives=" + drives;
    if (LogRunning(ctx.control))
        line += "; the running log goes on in its own format, the next one is recorded in this";
    if (!notTaken.empty())
        line += "; not taken, their defaults in force: " + notTaken;
    debug::write(line + "\n", debug::Priority::Warning);
}

} // namespace logger
