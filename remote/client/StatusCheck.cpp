/*
 * Turns the status read from the running program into one line and a state for a monitoring check.
 * The values are first checked for presence and type, then recording, silence, input and alarms
 * may each raise the state and add to the text. Figures for the monitor follow after a bar. When
 * no status could be read, the state depends on whether the program runs at all.
 */
#include "remote/client/StatusCheck.h"

#include "remote/status/PrintableText.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

namespace remote {

namespace {

const char* stateName(CheckState state)
{
    switch (state) {
    case CheckState::Ok:
        return "OK";
    case CheckState::Warning:
        return "WARNING";
    case CheckState::Critical:
        return "CRITICAL";
    case CheckState::Unknown:
        break;
    }
    return "UNKNOWN";
}

CheckResult result(CheckState state, const std::string& text)
{
    return {state, std::string("VELDORAN ") + stateName(state) + " - " + text};
}

// A name the program gave, as the one line can hold it.
std::string shown(const std::string& text)
{
    std::string out = printable(text);
    // The bar separates the text from the figures in the output line, so a drive named "a|b" is
    // shown as "a?b".
    std::replace(out.begin(), out.end(), '|', '?');
    return out;
}

// One decimal and a point; never "-0.0".
std::string oneDecimal(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    // A small negative value such as -0.04 rounds to "-0.0".
    if (std::string_view(text) == "-0.0")
        return "0.0";
    return text;
}

// The properties the judgement reads, each with its bus type as the program
// serves it (remote/bus/StatusAdaptor.h).
struct Needed {
    const char* name;
    int type;
    // Serves the error text only; the comparison uses `type`.
    const char* signature;
};
constexpr Needed kNeeded[] = {
    {"Recording", DBUS_TYPE_BOOLEAN, "b"},        {"RecordingDrive", DBUS_TYPE_STRING, "s"},
    {"SecondsAvailable", DBUS_TYPE_INT64, "x"},   {"FramesLost", DBUS_TYPE_UINT64, "t"},
    {"Peak", DBUS_TYPE_DOUBLE, "d"},              {"SilentSeconds", DBUS_TYPE_UINT32, "u"},
    {"InputOk", DBUS_TYPE_BOOLEAN, "b"},          {"Alarms", DBUS_TYPE_ARRAY, "as"},
};

} // namespace

CheckResult checkUnread(bool running, const std::string& why)
{
    // A program that is not running cannot be recording, which is critical; one that runs but gave
    // no status leaves the question open.
    return result(running ? CheckState::Unknown : CheckState::Critical, shown(why));
}

CheckResult checkStatus(const StatusValues& values, const CheckThresholds& thresholds, const std::string& service)
{
    for (const Needed& needed : kNeeded) {
        const auto found = values.find(needed.name);
        if (found == values.end() || found->second.type != needed.type)
            return result(CheckState::Unknown, "the status of " + shown(service) + " has no " + needed.name +
                                                   " of type " + needed.signature);
    }
    // at() throws for an absent name, so a property read below must also be listed in kNeeded,
    // which the loop above has checked.
    const auto value = [&](const char* name) -> const StatusValue& { return values.at(name); };
    const bool recording = value("Recording").truth;
    const double peak = value("Peak").number;
    const std::uint64_t silent = value("SilentSeconds").whole;
    const std::vector<std::string>& alarms = value("Alarms").texts;

    CheckState state = CheckState::Ok;
    // The state can rise but not fall, so a later, milder finding does not hide an earlier one.
    // This needs the values of CheckState to grow with severity from Ok through Warning to
    // Critical.
    const auto atLeast = [&](CheckState s) { state = std::max(state, s); };
    std::string text;
    if (recording) {
        const std::string& drive = value("RecordingDrive").text;
        text = drive.empty() ? "recording" : "recording to " + shown(drive);
        text += ", peak " + oneDecimal(peak) + " dBFS, silent " + std::to_string(silent) + " s";
        // The critical limit is tested first, and both limits are inclusive: with limits of 30 and
        // 60, 75 s is critical and exactly 30 s is a warning.
        if (silent >= thresholds.critical) {
            atLeast(CheckState::Critical);
            text += " (critical at " + std::to_string(thresholds.critical) + " s)";
        } else if (silent >= thresholds.warning) {
            atLeast(CheckState::Warning);
            text += " (warning at " + std::to_string(thresholds.warning) + " s)";
        }
    } else {
        // The length of the silence is not judged here, but input and alarms still add their part
        // below.
        atLeast(CheckState::Critical);
        text = "not recording";
    }
    if (!value("InputOk").truth) {
        atLeast(CheckState::Critical);
        text += ", no audio reaches the log";
    }
    if (!alarms.empty()) {
        text += ", alarms: ";
        for (std::size_t i = 0; i < alarms.size(); ++i) {
            // The name is compared as received; the cleaned form is for display only.
            atLeast(alarms[i] == "stopped" ? CheckState::Critical : CheckState::Warning);
            text += (i ? ", " : "") + shown(alarms[i]);
        }
    }
    // Whole hours, rounded down, with negative values taken as 0: 7199 s gives 1.
    const std::int64_t available = std::max<std::int64_t>(value("SecondsAvailable").signedWhole, 0) / 3600;
    text += " | peak=" + oneDecimal(peak) + "dB silent=" + std::to_string(silent) +
            "s available=" + std::to_string(available) + "h lost=" + std::to_string(value("FramesLost").whole);
    return result(state, text);
}

} // namespace remote
