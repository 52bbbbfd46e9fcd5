#include "alarms/AlarmText.h"

#include "platform/ascii/AsciiText.h"

#include <QDateTime>

#include <charconv>
#include <cmath>
#include <system_error>

namespace alarms {
namespace {

// to_chars is the C++ library's locale-free conversion; its text of what is
// no number differs between libraries, so that is spelt here.
std::string nonNumberText(double value)
{
    if (std::isnan(value))
        return "nan";
    return value < 0 ? "-inf" : "inf";
}

} // namespace

std::string numberText(double value)
{
    if (!std::isfinite(value))
        return nonNumberText(value);
    // Fixed notation, however large: "100000" hours, not "1e+05", in a line,
    // an environment variable or a journal field a script reads. 330
    // characters hold the largest double written out.
    char text[330];
    const auto printed = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return std::string(text, printed.ptr);
}

std::string fixedText(double value, int decimals)
{
    if (!std::isfinite(value))
        return nonNumberText(value);
    // 330 characters hold any double in fixed notation with a few decimals.
    char text[400];
    const auto printed = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (printed.ec != std::errc())
        return numberText(value);
    return std::string(text, printed.ptr);
}

std::string utcTimeText(std::int64_t unixMs)
{
    return QDateTime::fromMSecsSinceEpoch(unixMs).toUTC().toString(Qt::ISODateWithMs).toStdString();
}

bool holdsControlCharacter(std::string_view text)
{
    for (const char c : text)
        if (ascii::isControl(c))
            return true;
    return false;
}

std::string printableText(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (ascii::isControl(c))
            c = '?';
    return out;
}

} // namespace alarms
