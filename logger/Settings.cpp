// Reading the settings into the shared state and applying the recording format.

#include "logger/Settings.h"

#include "core/Formatting.h"
#include "core/RunStep.h"
#include "core/SettingsKeys.h"
#include "logger/Availability.h"
#include "logger/DriveInventory.h"
#include "logger/RecordPanel.h"
#include "logger/SettingRules.h"
#include "platform/debug/DebugOutput.h"

#include <QLabel>

#include <regex>
#include <string>

namespace logger {

std::optional<std::int16_t> settingNumber(const std::string& text)
{
    // Blank text is turned away before core::leadingInt16 sees it, so "" and "  " give nullopt
    // whatever that function would make of them.
    if (text.find_first_not_of(" \t") == std::string::npos)
        return std::nullopt;
    return core::leadingInt16(text);
}

std::optional<std::int16_t> settingListIndex(const std::string& text)
{
    // The pattern has to cover the whole text: " 2 ", "+1.5", ".5" and "1e0" match, while "3x", "1
    // 2" and "" do not. It is static, so the expression is built once and not at each call.
    static const std::regex number(R"(\s*[-+]?(\d+(\.\d*)?|\.\d+)([eE][-+]?\d+)?\s*)");
    if (!std::regex_match(text, number))
        return std::nullopt;
    // Only the shape has been checked so far, so "7" comes back as 7 even for a list of four. The
    // caller has to compare the result with the length of its own list.
    return settingNumber(text);
}

std::optional<std::int16_t> settingLimit(const std::string& text, std::int16_t lowest,
                                         std::optional<std::int16_t> highest)
{
    // Only the start of the text is tied down: "90 min" passes, "min 90" does not. The tail is
    // [\s\S]* because a plain dot does not match a line break, which would refuse a number
    // followed by one.
    static const std::regex leadingNumber(R"(\s*[-+]?(\d|\.\d)[\s\S]*)");
    if (!std::regex_match(text, leadingNumber))
        return std::nullopt;
    const auto number = settingNumber(text);
    // Both bounds are inclusive and are tested on the number after rounding. With a lowest of 1,
    // "0.6" becomes 1 and is taken, while "0.4" becomes 0 and is refused. Without a highest, the
    // 16-bit range is the only top.
    if (!number || *number < lowest || (highest && *number > *highest))
        return std::nullopt;
    return number;
}

bool LogRunning(CaptureControl& control)
{
    // Only CaptureControlError is turned into false; an exception of another type goes on to the
    // caller.
    try {
        return control.recording();
    } catch (const CaptureControlError&) {
        return false;
    }
}

void ShowTimeAvailable(LoggerContext& ctx)
{
    // The panel may be null, and then there is nothing to fill.
    if (RecordPanel* panel = ctx.panel)
        core::runStep("ShowTimeAvailable", [&] {
            // The branches differ in where the byte rate comes from. During a log it is the
            // state's currentBytesPerSecond, since the control may already report the next log's
            // format; otherwise the control is asked.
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
        // Each label is a step of its own, so a property the control cannot report leaves its own
        // label as it was and the others are still brought up to date.
        core::runStep(where, [&] { panel->lblBytesPerSecond->setText(core::formatGrouped(BytesPerSecond(control))); });
        core::runStep(where, [&] { panel->lblSamples->setText(core::formatGrouped(control.samplesPerSec())); });
        core::runStep(where, [&] { panel->lblBits->setText(QString::number(control.bitsPerSample()) + " bits"); });
        core::runStep(where, [&] {
            const std::int16_t channels = control.channels();
            // For a count other than 1 or 2 the label keeps its previous text.
            if (channels == 1)
                panel->lblChannels->setText("Mono");
            else if (channels == 2)
                panel->lblChannels->setText("Stereo");
        });
    }
    // This stands outside the panel test because the size and time arithmetic needs the byte rate
    // even when no panel exists.
    core::runStep(where, [&] { ctx.state.currentBytesPerSecond = BytesPerSecond(control); });
}

void ShowPendingFormat(LoggerContext& ctx)
{
    if (!ctx.state.formatPending)
        return;
    // Clearing the flag first makes this a one-time step: a second call returns above until
    // LoadSettings sets the flag again.
    ctx.state.formatPending = false;
    // The format goes first because it sets currentBytesPerSecond, which ShowTimeAvailable works
    // from if the control still reports a log.
    ShowRecordingFormat(ctx);
    ShowTimeAvailable(ctx);
}

void LoadSettings(LoggerContext& ctx)
{
    core::ProgramState& state = ctx.state;
    settings::SettingsStore& store = ctx.store;
    CaptureControl& control = ctx.control;
    const char* const where = "LoadSettings";

    // A missing key comes back as empty text, which the rule functions turn into that key's
    // fallback.
    const auto stored = [&](const char* section, const char* key) { return store.getSetting(section, key); };
    core::runStep(where, [&] {
        // The stored text is a list position and not a rate: "3" gives 44100, while "44100" is
        // refused and gives 8000.
        control.setSamplesPerSec(sampleRateSetting(stored(core::keys::kRecordProperties, core::keys::kSamples)));
    });
    core::runStep(where, [&] {
        // Positions again: "1" means 16 bits here, and two channels in the step below.
        control.setBitsPerSample(bitsSetting(stored(core::keys::kRecordProperties, core::keys::kBits)));
    });
    core::runStep(where, [&] {
        control.setChannels(channelsSetting(stored(core::keys::kRecordProperties, core::keys::kChannels)));
    });

    // A running log keeps the format it is recorded in, on the panel and in its
    // size and rollover arithmetic; the recorder shows the new one when the log
    // ends, and the next log is recorded in it.
    if (LogRunning(control))
        state.formatPending = true;
    else
        ShowRecordingFormat(ctx);
    ShowTimeAvailable(ctx);

    // Each limit is read in its own step, so a failing read leaves that one field at its former
    // value. A stored Reserve of "5" is below the lowest and becomes 10; a MaxTime of "90" stays
    // 90.
    core::runStep(where, [&] { state.reserve = reserveSetting(stored(core::keys::kLimits, core::keys::kReserve)); });
    core::runStep(where, [&] { state.maxTime = maxTimeSetting(stored(core::keys::kLimits, core::keys::kMaxTime)); });
    core::runStep(where,
                  [&] { state.autoDelete = autoDeleteSetting(stored(core::keys::kLimits, core::keys::kAutoDelete)); });
    core::runStep(where, [&] { state.audioClick = clickSetting(stored(core::keys::kAudio, core::keys::kClick)); });
    core::runStep(where, [&] {
        // Triggers are matched by their place in the section and not by key name. With two entries
        // stored, the first two actions are read and the rest become 0; entries beyond the array
        // are ignored.
        const settings::KeyValues triggers = store.getAllSettings(core::keys::kTriggers);
        for (std::size_t i = 0; i < state.triggerActions.size(); ++i)
            state.triggerActions[i] = i < triggers.size() ? triggerSetting(triggers[i].second) : 0;
    });
}

void ReloadSettings(LoggerContext& ctx)
{
    core::ProgramState& state = ctx.state;
    settings::SettingsStore& store = ctx.store;
    namespace keys = core::keys;
    const char* const where = "ReloadSettings";

    bool holdsAny = false;
    // The || stops asking once one section has an entry. If the store throws before that, holdsAny
    // stays false and the reload is dropped as for an empty store.
    core::runStep(where, [&] {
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
    // Before LoadGoodDrives, which rewrites a list whose Drive0 is empty.
    reportRefusedSettings(ctx, where);

    // The order counts: the drives are chosen first, then their space is measured, and
    // LoadSettings comes last because it shows the available time from that space.
    core::runStep(where, [&] { LoadGoodDrives(ctx); });
    core::runStep(where, [&] { RefreshDriveSpace(ctx); });
    core::runStep(where, [&] { LoadSettings(ctx); });

    // These stay 0 in the line below if the control fails before they are read.
    std::int32_t rate = 0;
    std::int16_t bits = 0;
    std::int16_t channels = 0;
    core::runStep(where, [&] {
        // The format is read back from the control, so the line tells what it took, fallbacks
        // included. Samples is therefore a rate here, such as 8000, and not the stored list
        // position.
        rate = ctx.control.samplesPerSec();
        bits = ctx.control.bitsPerSample();
        channels = ctx.control.channels();
    });
    std::string drives;
    // The comma goes in front of each drive but the first, as in "D:,E:".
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
    debug::write(line + "\n", debug::Priority::Warning);
}

} // namespace logger
