#include "logger/Availability.h"

#include "core/Formatting.h"

#include <QLocale>

#include <algorithm>
#include <limits>

namespace logger {

std::int32_t BytesPerSecond(CaptureControl& control)
{
    // Each member is read on its own: one that fails counts as its default and
    // the others still count.
    std::int64_t samplesPerSec = 0;
    std::int64_t channels = 0;
    std::int64_t bytesPerSample = 2;
    try {
        samplesPerSec = control.samplesPerSec();
    } catch (const CaptureControlError&) {
    }
    try {
        if (control.bitsPerSample() == 8)
            bytesPerSample = 1;
    } catch (const CaptureControlError&) {
    }
    try {
        channels = control.channels();
    } catch (const CaptureControlError&) {
    }
    // A control that reports absurd values must not overflow the 32-bit result.
    const std::int64_t product = channels * bytesPerSample * samplesPerSec;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(product, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

double SecondsAvailable(core::ProgramState& state, CaptureControl& control, std::int64_t bytesUsed)
{
    state.currentBytesPerSecond = BytesPerSecond(control);
    return SecondsAvailableAt(state, state.currentBytesPerSecond, bytesUsed);
}

QString FormatTimeAvailable(core::ProgramState& state, CaptureControl& control, std::int64_t bytesUsed)
{
    state.currentBytesPerSecond = BytesPerSecond(control);
    return FormatTimeAvailableAt(state, state.currentBytesPerSecond, bytesUsed);
}

double SecondsAvailableAt(const core::ProgramState& state, std::int32_t bytesPerSecond, std::int64_t bytesUsed)
{
    // No format (or a nonsensical negative one) holds no time at all.
    if (bytesPerSecond <= 0)
        return 0.0;
    if (state.driveSpaceTable.empty() || state.driveSpaceTable.back().drive != "ALL")
        return 0.0;
    // In doubles: the difference of two 64-bit counts cannot overflow there.
    const double freeBytes = static_cast<double>(state.driveSpaceTable.back().freeBytes);
    return (freeBytes - static_cast<double>(bytesUsed)) / bytesPerSecond;
}

QString FormatTimeAvailableAt(const core::ProgramState& state, std::int32_t bytesPerSecond, std::int64_t bytesUsed)
{
    const double hours = SecondsAvailableAt(state, bytesPerSecond, bytesUsed) / 3600.0;
    const QString zero = QStringLiteral("0h 00m");
    if (!(hours > 0.0))
        return zero;

    // The minutes come from the hundredths of an hour as the two-decimal text
    // shows them, so they move in steps of 0.6 minute and never reach 60.
    const QLocale locale;
    const QString decimals = core::formatTwoDecimals(hours);
    const qsizetype point = decimals.lastIndexOf(locale.decimalPoint());
    if (point < 0 || decimals.size() < 3)
        return zero;
    const QString whole = decimals.left(point);
    bool ok = false;
    const int hundredths = locale.toInt(decimals.right(2), &ok);
    if (!ok)
        return zero;
    const QString minutes = core::formatTwoDigits(core::roundToInt64(hundredths / 100.0 * 60.0));
    return whole + QStringLiteral("h ") + minutes + QLatin1Char('m');
}

} // namespace logger
