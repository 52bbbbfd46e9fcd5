#pragma once
// Argument checks that every wave-input backend makes before touching a device,
// so that the ALSA service and the test fake refuse the same things with the
// same result codes.

#include "platform/wavein/WaveInput.h"

#include <cstdint>

namespace wavein {

// WAVERR_BADFORMAT unless the record describes PCM that a device could capture:
// tag WAVE_FORMAT_PCM, 8 or 16 bits, at least one channel, a rate above 0,
// blockAlign == channels * bits / 8 and avgBytesPerSec == rate * blockAlign.
MMRESULT checkFormat(const WaveFormatEx& format);

// The checks of open that come before the format: a place for the handle, the
// device number (WAVE_MAPPER or 0) and a window callback with a target.
MMRESULT checkOpenArguments(const HWAVEIN* handle, std::uint32_t deviceId,
                            const NotificationTarget* target, std::uint32_t flags);

// MMSYSERR_INVALPARAM for a null header, a size smaller than a header, no data
// or a length of 0.
MMRESULT checkHeader(const WaveHdr* header, std::uint32_t size);

} // namespace wavein
