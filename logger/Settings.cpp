// Reading the settings into the shared state and applying the recording format.

#include "Availability.h"
#include "DebugOutput.h"
#include "Formatting.h"
#include "LoggerProcedures.h"
#include "RecordPanel.h"
#include "SettingsKeys.h"

#include <QLabel>

#include <cmath>
#include <regex>

namespace logger {

bool runStep(const char* procedure, const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (const std::exception& error) {
        debugout::write(std::string(procedure) + ": " + error.what() + "\n");
    } catch (...) {
        debugout::write(std::string(procedure) + ": a step failed\n");
    }
    return false;
}

std::optional<std::int16_t> settingNumber(const std::string& text)
{
    if (text.find_first_not_of(" \t") == std::string::npos)
        return std::nullopt;
    const double rounded = roundHalfEven(leadingNumber(text));
    if (!std::isfinite(rounded) || rounded < INT16_MIN || rounded > INT16_MAX)
        return std::nullopt;
    return static_cast<std::int16_t>(rounded);
}

namespace {

// A list position stored as the whole text, such as "3": anything else is none.
std::optional<int> wholeNumber(const std::string& text)
{
    static const std::regex number(R"(\s*[-+]?(\d+(\.\d*)?|\.\d+)([eE][-+]?\d+)?\s*)");
    if (!std::regex_match(text, number))
        return std::nullopt;
    return settingNumber(text);
}

} // namespace

void LoadSettings(LoggerContext& ctx)
{
    ProgramState& state = ctx.state;
    settings::SettingsStore& store = ctx.store;
    CaptureControl& control = ctx.control;
    const char* const where = "LoadSettings";

    runStep(where, [&] {
        static const std::int32_t rates[] = {8000, 11025, 22050, 44100};
        const auto index = wholeNumber(store.getSetting(keys::kRecordProperties, keys::kSamples));
        control.setSamplesPerSec(index && *index >= 0 && *index <= 3 ? rates[*index] : 8000);
    });
    runStep(where, [&] {
        const auto index = wholeNumber(store.getSetting(keys::kRecordProperties, keys::kBits));
        control.setBitsPerSample(index && *index == 1 ? 16 : 8);
    });
    runStep(where, [&] {
        const auto index = wholeNumber(store.getSetting(keys::kRecordProperties, keys::kChannels));
        control.setChannels(index && *index == 1 ? 2 : 1);
    });

    if (RecordPanel* panel = ctx.panel) {
        runStep(where, [&] { panel->lblBytesPerSecond->setText(formatGrouped(BytesPerSecond(control))); });
        runStep(where, [&] { panel->lblSamples->setText(formatGrouped(control.samplesPerSec())); });
        runStep(where, [&] { panel->lblBits->setText(QString::number(control.bitsPerSample()) + " bits"); });
        runStep(where, [&] {
            const std::int16_t channels = control.channels();
            if (channels == 1)
                panel->lblChannels->setText("Mono");
            else if (channels == 2)
                panel->lblChannels->setText("Stereo");
        });
        runStep(where, [&] { panel->lblTimeLeft->setText(FormatTimeAvailable(state, control, 0)); });
    }
    runStep(where, [&] { state.currentBytesPerSecond = BytesPerSecond(control); });

    auto limit = [&](const char* section, const char* key, std::int16_t missing) {
        return settingNumber(store.getSetting(section, key)).value_or(missing);
    };
    runStep(where, [&] { state.reserve = limit(keys::kLimits, keys::kReserve, 10); });
    runStep(where, [&] { state.maxTime = limit(keys::kLimits, keys::kMaxTime, 60); });
    runStep(where, [&] { state.autoDelete = limit(keys::kLimits, keys::kAutoDelete, 1); });
    runStep(where, [&] { state.audioClick = limit(keys::kAudio, keys::kClick, 0); });
    runStep(where, [&] {
        const settings::KeyValues triggers = store.getAllSettings(keys::kTriggers);
        for (std::size_t i = 0; i < state.triggerActions.size(); ++i) {
            std::int16_t action = 0;
            if (i < triggers.size())
                action = settingNumber(triggers[i].second).value_or(0);
            state.triggerActions[i] = action < 0 ? 0 : action;
        }
    });
}

} // namespace logger
