#include "platform/wavein/WaveChecks.h"

namespace wavein {
MMRESULT checkFormat(const WaveFormatEx& format)
{
    if (format.formatTag != WAVE_FORMAT_PCM)
        return WAVERR_BADFORMAT;
    if (format.bitsPerSample != 8 && format.bitsPerSample != 16)
        return WAVERR_BADFORMAT;
    if (format.channels == 0 || format.samplesPerSec == 0)
        return WAVERR_BADFORMAT;
    const std::uint32_t frameBytes = std::uint32_t{format.channels} * format.bitsPerSample / 8;
    if (format.blockAlign != frameBytes)
        return WAVERR_BADFORMAT;
    // 64-bit so that a huge rate cannot wrap around to a matching value.
    if (std::uint64_t{format.avgBytesPerSec} != std::uint64_t{format.samplesPerSec} * frameBytes)
        return WAVERR_BADFORMAT;
    return MMSYSERR_NOERROR;
}

MMRESULT checkOpenArguments(const HWAVEIN* handle, std::uint32_t deviceId,
                            const NotificationTarget* target, std::uint32_t flags)
{
    if (!handle)
        return MMSYSERR_INVALPARAM;
    if (deviceId != WAVE_MAPPER && deviceId != 0)
        return MMSYSERR_BADDEVICEID;
    // Only window notifications are served: no callback function, thread or
    // event, and no format query.
    if (flags != CALLBACK_WINDOW)
        return MMSYSERR_INVALFLAG;
    if (!target)
        return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

MMRESULT checkHeader(const WaveHdr* header, std::uint32_t size)
{
    if (!header || size < sizeof(WaveHdr) || !header->data || header->bufferLength == 0)
        return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

} // namespace wavein
