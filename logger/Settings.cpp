// Reading the settings into the shared state and applying the recording format.

#include "logger/Settings.h"

#include "core/Formatting.h"
#include "core/RunStep.h"
#include "core/SettingsKeys.h"
#include "logger/Availability.h"
#include "logger/RecordPanel.h"
#include "platform/debug/DebugOutput.h"

#include <QLabel>

#include <cmath>
#include <regex>

namespace logger {

// The text passes three gates: it must not be blank, its leading number is rounded, and the result
// must fit 16 bits. Halves go to the even neighbour, so "2.5" gives 2 and "3.5" gives 4.
std::optional<std::int16_t> settingNumber(const std::string& text)
{
    if (text.find_first_not_of(" \t") == std::string::npos)
        return std::nullopt;
    const double rounded = core::roundHalfEven(core::leadingNumber(text));
    // Tested while the value is still a double, because casting one outside the 16-bit range is
    // undefined. NaN needs isfinite, since both comparisons are false for it. 32767.4 has been
    // rounded to 32767 and passes; 32768 does not.
    if (!std::isfinite(rounded) || rounded < INT16_MIN || rounded > INT16_MAX)
        return std::nullopt;
    return static_cast<std::int16_t>(rounded);
}

std::optional<std::int16_t> settingListIndex(const std::string& text)
{
    // regex_match needs the whole text to fit, which is what turns "3x" away before settingNumber
    // would take its leading 3.
    static const std::regex number(R"(\s*[-+]?(\d+(\.\d*)?|\.\d+)([eE][-+]?\d+)?\s*)");
    if (!std::regex_match(text, number))
        return std::nullopt;
    return settingNumber(text);
}

std::optional<std::int16_t> settingLimit(const std::string& text, std::int16_t lowest,
                                         std::optional<std::int16_t> highest)
{
    // Asks for a digit near the start, which settingNumber does not do itself; this matters for a
    // limit whose lowest value is 0. The tail is [\s\S]* because a plain dot would not match a
    // line break.
    static const std::regex leadingNumber(R"(\s*[-+]?(\d|\.\d)[\s\S]*)");
    if (!std::regex_match(text, leadingNumber))
        return std::nullopt;
    const auto number = settingNumber(text);
    // The bounds apply to the rounded number: with a lowest of 1, "0.5" becomes 0 and is missing,
    // while "0.6" becomes 1.
    if (!number || *number < lowest || (highest && *number > *highest))
        return std::nullopt;
    return number;
}

bool LogRunning(CaptureControl& control)
{
    try {
        return control.recording();
    } catch (const CaptureControlError&) {
        // LoadSettings then treats the format as free to show at once instead of setting
        // formatPending.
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
        // Any channel count other than 1 or 2 leaves the label as it was.
        core::runStep(where, [&] {
            const std::int16_t channels = control.channels();
            if (channels == 1)
                panel->lblChannels->setText("Mono");
            else if (channels == 2)
                panel->lblChannels->setText("Stereo");
        });
    }
    // Kept outside the panel test, so the byte rate is brought up to date even when there is no
    // panel.
    core::runStep(where, [&] { ctx.state.currentBytesPerSecond = BytesPerSecond(control); });
}

void ShowPendingFormat(LoggerContext& ctx)
{
    if (!ctx.state.formatPending)
        return;
    ctx.state.formatPending = false;
    // Comes before ShowTimeAvailable, which works from currentBytesPerSecond if the control still
    // reports a log.
    ShowRecordingFormat(ctx);
    ShowTimeAvailable(ctx);
}

// The format goes to the control first, then to the panel, and the limits and triggers follow.
// Each setting is a step of its own, so one that fails does not keep the later ones from being
// read.
void LoadSettings(LoggerContext& ctx)
{
    core::ProgramState& state = ctx.state;
    settings::SettingsStore& store = ctx.store;
    CaptureControl& control = ctx.control;
    const char* const where = "LoadSettings";

    core::runStep(where, [&] {
        static const std::int32_t rates[] = {8000, 11025, 22050, 44100};
        // The stored value is a position in the table: "2" selects 22050, while a missing text or
        // "4" falls back to 8000.
        const auto index = settingListIndex(store.getSetting(core::keys::kRecordProperties, core::keys::kSamples));
        control.setSamplesPerSec(index && *index >= 0 && *index <= 3 ? rates[*index] : 8000);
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
        // An unusable text gives the default, not the nearest bound. If the store throws, the
        // assignment is never reached and the state keeps its earlier value.
        return settingLimit(store.getSetting(core::keys::kLimits, key), lowest, highest).value_or(missing);
    };
    // A reserve of "5" is under the lowest and becomes 10; a MaxTime of "0" becomes 60, not 1; an
    // AutoDelete of "2" becomes 1.
    core::runStep(where, [&] { state.reserve = limit(core::keys::kReserve, 10, std::nullopt, 10); });
    core::runStep(where, [&] { state.maxTime = limit(core::keys::kMaxTime, 1, std::nullopt, 60); });
    core::runStep(where, [&] { state.autoDelete = limit(core::keys::kAutoDelete, 0, 1, 1); });
    core::runStep(where, [&] {
        state.audioClick = settingNumber(store.getSetting(core::keys::kAudio, core::keys::kClick)).value_or(0);
    });
    // Actions are matched by their position in the returned list, not by key name. Slots beyond
    // the list's end are set to 0, surplus pairs are ignored, and a negative action becomes 0.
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

} // namespace logger
