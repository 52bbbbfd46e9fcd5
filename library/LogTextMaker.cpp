// Reading a log name by position: the date of its start for the day heading,
// start and end time of day for its line.

#include "library/LogTextMaker.h"

#include "core/Formatting.h"
#include "library/LogCatalog.h"

#include <QDate>
#include <QTime>

#include <array>

namespace library {
namespace {

constexpr int kSecondsPerDay = 24 * 60 * 60;

constexpr std::array<const char*, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",
                                                 "May",     "June",     "July",      "August",
                                                 "September", "October", "November", "December"};

// The part of the name before its first dot.
std::string_view baseOf(const std::string& name)
{
    const std::string_view whole(name);
    return whole.substr(0, whole.find('.'));
}

std::string_view part(std::string_view text, std::size_t from, std::size_t length)
{
    return from < text.size() ? text.substr(from, length) : std::string_view{};
}

// The number that a part of a name stands for: its leading decimal digits after
// any blanks; a part without them (letters, a sign, nothing) is 0.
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

// Characters 7-12 of the base: the start; the last six: the end.
std::string_view startPart(std::string_view base) { return part(base, 6, 6); }
std::string_view endPart(std::string_view base) { return base.size() > 6 ? base.substr(base.size() - 6) : base; }

int fourDigitYear(int twoDigitYear) { return twoDigitYear < 30 ? 2000 + twoDigitYear : 1900 + twoDigitYear; }

QString undatedHeading(const std::string& name)
{
    QString text = QString::fromLocal8Bit(name.data(), static_cast<qsizetype>(name.size()));
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == u'~')
            c = QChar::ReplacementCharacter;
    return text;
}

} // namespace

QString LogTextMaker::heading(const std::string& name)
{
    const std::string_view date = part(baseOf(name), 0, 6);
    if (keepTexts_ && !lastDate_.empty() && date == lastDate_)
        return lastHeading_;
    const QDate day(fourDigitYear(partValue(part(date, 0, 2))), partValue(part(date, 2, 2)),
                    partValue(part(date, 4, 2)));
    if (date.size() != 6 || !day.isValid())
        return undatedHeading(name);

    QString text;
    text += QLatin1StringView(kWeekdays[static_cast<std::size_t>(day.dayOfWeek() % 7)]);
    text += QLatin1StringView(", ");
    text += QLatin1StringView(kMonths[static_cast<std::size_t>(day.month() - 1)]);
    text += u' ';
    text += QString::number(day.day());
    text += QLatin1StringView(", ");
    text += QString::number(day.year());
    if (keepTexts_) {
        lastDate_ = date;
        lastHeading_ = text;
    }
    return text;
}

QString LogTextMaker::times(const std::string& name)
{
    const std::string_view base = baseOf(name);
    const QString start = timeText(secondOfDay(startPart(base)));
    const QString end = timeText(secondOfDay(endPart(base)));
    QString text;
    text.reserve(start.size() + 1 + end.size());
    text += start;
    text += u'-';
    text += end;
    return text;
}

QString LogTextMaker::logLine(const std::string& name)
{
    const std::string_view base = baseOf(name);
    const int start = secondOfDay(startPart(base));
    const int end = secondOfDay(endPart(base));
    Line* kept = nullptr;
    if (keepTexts_) {
        if (lines_.empty())
            lines_.resize(kSecondsPerDay);
        kept = &lines_[static_cast<std::size_t>(start)];
        if (kept->end == end)
            return kept->text;
    }
    const QString startText = timeText(start);
    const QString endText = timeText(end);
    QString text;
    text.reserve(startText.size() + endText.size() + 2);
    text += u'\t';
    text += startText;
    text += u'-';
    text += endText;
    // What follows the tab is the times with blanks at both ends removed.
    while (text.size() > 1 && text.at(1) == u' ')
        text.remove(1, 1);
    while (text.size() > 1 && text.back() == u' ')
        text.chop(1);
    if (kept) {
        kept->end = end;
        kept->text = text;
    }
    return text;
}

// Hour, minute and second parts; values past their range carry into the next
// unit and wrap past midnight.
int LogTextMaker::secondOfDay(std::string_view hhnnss)
{
    return (partValue(part(hhnnss, 0, 2)) * 3600 + partValue(part(hhnnss, 2, 2)) * 60 +
            partValue(part(hhnnss, 4, 2))) %
           kSecondsPerDay;
}

QString LogTextMaker::timeText(int second)
{
    const auto format = [second] { return core::formatLongTime(QTime::fromMSecsSinceStartOfDay(second * 1000)); };
    if (!keepTexts_)
        return format();
    if (timeTexts_.empty())
        timeTexts_.resize(kSecondsPerDay);
    QString& text = timeTexts_[static_cast<std::size_t>(second)];
    if (text.isNull())
        text = format();
    return text;
}

QString LogDisplayName(const std::string& name)
{
    LogTextMaker maker(false);
    QString text = maker.heading(name);
    text += QLatin1StringView("   ~");
    text += maker.times(name);
    return text;
}

} // namespace library
