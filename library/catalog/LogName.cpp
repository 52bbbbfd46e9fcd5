// Reading a log name by position.

#include "library/catalog/LogName.h"

namespace library {
namespace {

std::string_view part(std::string_view text, std::size_t from, std::size_t length)
{
    return from < text.size() ? text.substr(from, length) : std::string_view{};
}

// The number that a part of a name stands for: its leading decimal digits after
// any blanks; a part without them (letters, a sign, a dot, nothing) is 0.
int partValue(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ')
        ++at;
    int value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = value * 10 + (text[at] - '0');
    return value;
}

// Hour, minute and second parts of six characters "HHNNSS".
int secondOfDay(std::string_view hhnnss)
{
    return (partValue(part(hhnnss, 0, 2)) * 3600 + partValue(part(hhnnss, 2, 2)) * 60 +
            partValue(part(hhnnss, 4, 2))) %
           LogName::kSecondsPerDay;
}

int fourDigitYear(int twoDigitYear) { return twoDigitYear < 30 ? 2000 + twoDigitYear : 1900 + twoDigitYear; }

} // namespace

LogName LogName::parse(std::string_view name)
{
    const std::string_view base = name.substr(0, name.find('.'));
    LogName parsed;
    parsed.dateText = part(base, 0, 6);
    if (parsed.dateText.size() == 6) {
        const QDate day(fourDigitYear(partValue(part(parsed.dateText, 0, 2))), partValue(part(parsed.dateText, 2, 2)),
                        partValue(part(parsed.dateText, 4, 2)));
        if (day.isValid())
            parsed.date = day;
    }
    parsed.startSecond = secondOfDay(part(base, 6, 6));
    parsed.endSecond = secondOfDay(base.size() > 6 ? base.substr(base.size() - 6) : base);
    return parsed;
}

int LogName::lengthSeconds() const
{
    const int length = endSecond - startSecond;
    return length < 0 ? length + kSecondsPerDay : length;
}

} // namespace library
