/*
 * Turns numbers into the captions of the recording estimates, without any state of its own.
 */
#include "options/Estimates.h"

#include "core/Formatting.h"

#include <QLocale>

namespace options {

QString formatGroupedDecimals(double value)
{
    QString text = core::formatGroupedTwoDecimals(value);
    // "#,##.00" has no digit of its own before the point: a value that rounds
    // below 1 shows the point first.
    const QString zeroPoint = QLatin1Char('0') + QLocale().decimalPoint();
    // Skips a minus sign, so that "-0.50" becomes "-.50". "10.00" stays whole, since the zero must
    // come right before the decimal point.
    const qsizetype at = text.startsWith(QLocale().negativeSign()) ? QLocale().negativeSign().size() : 0;
    if (text.mid(at, zeroPoint.size()) == zeroPoint)
        text.remove(at, 1);
    return text;
}

QString spaceUsageText(std::int32_t bytesPerSecond)
{
    // Computed in double, as a 32-bit product would overflow above 596,523 bytes a second.
    const double megabytesPerHour = static_cast<double>(bytesPerSecond) * 60.0 * 60.0 / 1'000'000.0;
    return QLatin1Char(' ') + formatGroupedDecimals(megabytesPerHour) + QStringLiteral(" Megabytes per hour");
}

QString recordingTimeText(const QString& timeAvailable)
{
    return QStringLiteral("  ") + timeAvailable + QStringLiteral(" recording time available");
}

std::optional<QString> qualityCaption(int score)
{
    static const char* const captions[] = {"  Fair", "  Fair to Good", "  Good", "  Very Good", "  Excellent"};
    if (score < 0 || score >= static_cast<int>(std::size(captions)))
        return std::nullopt;
    return QString::fromLatin1(captions[score]);
}

} // namespace options
