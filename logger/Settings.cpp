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
            panel->lblTimeLeft->setText(FormatTimeAvailable(ctx.state, ctx.control, 0));
        });
}

void LoadSettings(LoggerContext& ctx)
{
    core::ProgramState& state = ctx.state;
    settings::SettingsStore& store = ctx.store;
    CaptureControl& control = ctx.control;
    const char* const where = "LoadSettings";

    core::runStep(where, [&] {
        static const std::int32_t rates[] = {8000, 11025, 22050, 44100};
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
        ShowTimeAvailable(ctx);
    }
    core::runStep(where, [&] { state.currentBytesPerSecond = BytesPerSecond(control); });

    auto limit = [&](const char* section, const char* key, std::int16_t missing) {
        return settingNumber(store.getSetting(section, key)).value_or(missing);
    };
    core::runStep(where, [&] { state.reserve = limit(core::keys::kLimits, core::keys::kReserve, 10); });
    core::runStep(where, [&] { state.maxTime = limit(core::keys::kLimits, core::keys::kMaxTime, 60); });
    core::runStep(where, [&] { state.autoDelete = limit(core::keys::kLimits, core::keys::kAutoDelete, 1); });
    core::runStep(where, [&] { state.audioClick = limit(core::keys::kAudio, core::keys::kClick, 0); });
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
