#include "core/Formatting.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace core {
namespace {

// The formats round the decimal value as the panels show it, not the binary
// one: a value is first taken to 15 significant digits (what a double holds
// reliably), then rounded half away from zero at the last shown place. So
// 12.345, stored as 12.34499999999999975..., shows as 12.35, and 2.5 as 3.
// The result is the double nearest to that decimal, which prints back to the
// same digits with `decimals` places.
double roundDecimal(double value, int decimals)
{
    if (!std::isfinite(value) || value == 0.0)
        return 0.0;

    constexpr int kDigits = 15;
    char text[64];
    const auto printed = std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific,
                                       kDigits - 1);
    const std::string_view scientific(text, static_cast<std::size_t>(printed.ptr - text));
    const std::size_t e = scientific.find('e');

    std::string digits; // the 15 significant digits, d.dddd... without the point
    for (std::size_t i = 0; i < e; ++i)
        if (scientific[i] != '.')
            digits += scientific[i];
    std::string_view exponentText = scientific.substr(e + 1);
    if (!exponentText.empty() && exponentText.front() == '+')
        exponentText.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    // value = 0.<digits> x 10^(exponent + 1); `keep` digits lie before the cut.
    const int keep = exponent + 1 + decimals;
    if (keep < 0)
        return 0.0;
    std::string kept;
    if (keep >= kDigits) {
        kept = digits;
    } else {
        kept = digits.substr(0, static_cast<std::size_t>(keep));
        if (digits[static_cast<std::size_t>(keep)] >= '5') {
            int i = static_cast<int>(kept.size()) - 1;
            for (; i >= 0 && kept[static_cast<std::size_t>(i)] == '9'; --i)
                kept[static_cast<std::size_t>(i)] = '0';
            if (i >= 0)
                ++kept[static_cast<std::size_t>(i)];
            else
                kept.insert(kept.begin(), '1');
        }
        if (kept.empty())
            return 0.0;
    }
    const int scale = exponent + 1 - std::min(keep, kDigits);
    const std::string decimal = kept + "e" + std::to_string(scale);
    double rounded = 0.0;
    std::from_chars(decimal.data(), decimal.data() + decimal.size(), rounded);
    return value < 0 ? -rounded : rounded;
}

QLocale groupedLocale()
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale;
}

QLocale ungroupedLocale()
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale;
}

// The long time format of the locale, with its time-zone field ("t" to
// "tttt") and the blank that separates it removed: the panels show a local
// clock time. Quoted literals are kept as they stand.
QString longTimeFormatWithoutZone()
{
    const QString format = QLocale().timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
            continue;
        }
        if (quoted || c != QLatin1Char('t')) {
            out += c;
            continue;
        }
        while (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('t'))
            ++i;
        while (!out.isEmpty() && out.back().isSpace())
            out.chop(1);
        if (out.isEmpty())
            while (i + 1 < format.size() && format.at(i + 1).isSpace())
                ++i;
    }
    return out.trimmed();
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

double roundHalfEven(double value)
{
    if (std::isnan(value))
        return 0.0;
    if (std::isinf(value))
        return value;
    double rounded = std::round(value); // halves away from zero
    if (std::fabs(value - rounded) == 0.5)
        rounded = 2.0 * std::round(value / 2.0);
    return rounded + 0.0; // no negative zero
}

std::int64_t roundToInt64(double value)
{
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    const double rounded = roundHalfEven(value);
    if (rounded >= kLimit)
        return INT64_MAX;
    if (rounded < -kLimit)
        return INT64_MIN;
    return static_cast<std::int64_t>(rounded);
}

double leadingNumber(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    const std::size_t start = i;
    std::size_t digitCount = 0;
    for (; i < text.size() && isDigit(text[i]); ++i)
        ++digitCount;
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && isDigit(text[i]); ++i)
            ++digitCount;
    if (digitCount == 0)
        return 0.0;

    // An exponent counts only when digits follow its letter and sign.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j]))
                ++j;
            i = j;
        }
    }

    // The C locale reads '.' whatever the system's decimal point; it gives
    // infinity for a number too large for a double and 0 for one too small.
    bool ok = false;
    const double magnitude =
        QLocale::c().toDouble(QString::fromLatin1(text.data() + start, static_cast<qsizetype>(i - start)), &ok);
    if (!ok && !std::isinf(magnitude))
        return 0.0;
    return negative ? -magnitude : magnitude;
}

std::optional<std::int16_t> leadingInt16(const std::string& text)
{
    const double rounded = roundHalfEven(leadingNumber(text));
    if (!std::isfinite(rounded) || rounded < std::numeric_limits<std::int16_t>::min()
        || rounded > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return static_cast<std::int16_t>(rounded);
}

std::optional<std::int16_t> displayOptionOf(const std::string& text)
{
    // Byte order, as the stored text is compared: the empty text and a text
    // that begins with a control character sort before a blank.
    if (text < std::string(" "))
        return 2;
    return leadingInt16(text);
}

QString formatLongTime(const QTime& time)
{
    return QLocale().toString(time, longTimeFormatWithoutZone());
}

QString formatElapsed(double seconds)
{
    // A negative count shows its size, as the time of day of a date before
    // the epoch does.
    std::int64_t total = roundToInt64(seconds) % 86400;
    if (total < 0)
        total = -total;
    const auto two = [](std::int64_t v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    return two(total / 3600) + QLatin1Char(':') + two(total / 60 % 60) + QLatin1Char(':') + two(total % 60);
}

QString formatGrouped(double value)
{
    const double rounded = roundDecimal(value, 0);
    if (rounded == 0.0)
        return {};
    return groupedLocale().toString(rounded, 'f', 0);
}

QString formatGroupedTwoDecimals(double value)
{
    return groupedLocale().toString(roundDecimal(value, 2), 'f', 2);
}

QString formatTwoDecimals(double value)
{
    return ungroupedLocale().toString(roundDecimal(value, 2), 'f', 2);
}

QString formatTwoDigits(std::int64_t value)
{
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const QString digits = QString::number(magnitude).rightJustified(2, QLatin1Char('0'));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

} // namespace core
