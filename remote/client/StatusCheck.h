#pragma once
// veldoran-dde --check: the running program's status judged as a monitoring
// plugin (Nagios, Icinga, a Zabbix agent) judges it, in one line and an exit
// status. Nothing here reads the bus: the line comes from the values read.
//
// The state is the worst of these, OK when none holds:
//   CRITICAL  no program serves the service; not recording; the alarm
//             `stopped` raised; InputOk false; SilentSeconds at or above the
//             critical threshold
//   WARNING   any other alarm raised; SilentSeconds at or above the warning
//             threshold
//   UNKNOWN   the status could not be read for another reason (no session
//             bus, no answer, a reply of another shape), whatever else holds
//
//   VELDORAN OK - recording to C:, peak -12.3 dBFS, silent 0 s | peak=-12.3dB silent=0s available=2745h lost=0
//
// The text after " - " names what was judged: "recording to DRIVE" or "not
// recording"; while recording the peak and the silence, a threshold reached
// "(warning at 30 s)" or "(critical at 300 s)"; "no audio reaches the log"
// when InputOk is false; "alarms: A, B" in the status's order. The drive and
// the alarms are as the program gave them, but for control characters and
// '|' (which would end the text and begin the performance data), shown as '?'.
// After " | " the performance data: the peak in dB with one decimal, the
// silence in seconds, the recording time available in whole hours, the frames
// lost; none when no status was read.

#include "remote/status/StatusReply.h"

#include <cstdint>
#include <string>

namespace remote {

// The exit statuses of the plugin convention.
enum class CheckState { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

struct CheckThresholds {
    // SilentSeconds at or above these: WARNING, CRITICAL. warning <= critical.
    std::uint32_t warning = 30;
    std::uint32_t critical = 300;
};

struct CheckResult {
    CheckState state = CheckState::Unknown;
    std::string line; // without its line end
};

// The judgement of a status read from the program.
CheckResult checkStatus(const StatusValues& values, const CheckThresholds& thresholds, const std::string& service);

// The judgement when no status could be read: CRITICAL when no program serves
// the service (`running` false), else UNKNOWN; `why` is one line.
CheckResult checkUnread(bool running, const std::string& why);

} // namespace remote
