#pragma once
// How much recording time the selected drives still hold at the capture
// control's format: the figures behind "Available time".

#include "core/ProgramState.h"
#include "logger/CaptureControl.h"

#include <QString>

#include <cstdint>

namespace logger {

// Channels x bytes per sample (1 for 8 bits, else 2) x samples per second, as
// the control reports them; a member that cannot be read counts as its default
// (bits unreadable -> 2 bytes per sample; channels or rate unreadable -> 0).
// A product beyond 32 bits is clamped to the 32-bit range.
std::int32_t BytesPerSecond(CaptureControl& control);

// Caches BytesPerSecond in state.currentBytesPerSecond, then returns (free bytes
// of the "ALL" row - bytesUsed) / bytes per second, in seconds with fraction.
// 0 (or negative) bytes per second, or a last row that is not "ALL", gives 0.
double SecondsAvailable(core::ProgramState& state, CaptureControl& control, std::int64_t bytesUsed);

// Whole hours, "h ", two-digit minutes derived from hundredths of an hour, "m"
// ("12h 21m"), the decimal point being the locale's. A negative time, and a
// format of 0 bytes per second, show as "0h 00m".
QString FormatTimeAvailable(core::ProgramState& state, CaptureControl& control, std::int64_t bytesUsed);

// The same two figures at a given format, touching neither the state nor the
// control: the running log's arithmetic keeps the format the log is recorded
// in, and the options dialog estimates a format before the logger takes it.
double SecondsAvailableAt(const core::ProgramState& state, std::int32_t bytesPerSecond, std::int64_t bytesUsed);
QString FormatTimeAvailableAt(const core::ProgramState& state, std::int32_t bytesPerSecond, std::int64_t bytesUsed);

} // namespace logger
