// The texts of a log name: the date of its start for the day heading, start
// and end time of day for its line.

#include "library/LogTextMaker.h"

#include "core/Formatting.h"
#include "library/catalog/LogName.h"

#include <QDate>
#include <QTime>

#include <array>

namespace library {
namespace {

// Sunday comes first because QDate::dayOfWeek() counts Monday as 1 and Sunday as 7, and the index
// is taken modulo 7: Friday gives 5, Sunday 0.
constexpr std::array<const char*, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",
                                                 "May",     "June",     "July",      "August",
                                                 "September", "October", "November", "December"};

QString undatedHeading(std::string_view name)
{
    // The name is decoded before the replacement, so the loop tests characters and not single
    // bytes of a multibyte one.
    QString text = QString::fromLocal8Bit(name.data(), static_cast<qsizetype>(name.size()));
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == u'~')
            c = QChar::ReplacementCharacter;
    return text;
}

} // namespace

QString LogTextMaker::heading(std::string_view name)
{
    const LogName parsed = LogName::parse(name);
    const std::string_view date = parsed.dateText;
    // An empty lastDate_ means that no heading is kept yet; without that test, a name with an
    // empty date part would match it and get a null heading.
    if (keepTexts_ && !lastDate_.empty() && date == lastDate_)
        return lastHeading_;
    const QDate day = parsed.date;
    // Returns before anything is kept: this heading depends on the whole name, so two names with
    // the same unreadable date part must not share it.
    if (!day.isValid())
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
        // The date is copied into a string of the maker's own, since the view need not outlive
        // this call.
        lastDate_ = date;
        lastHeading_ = text;
    }
    return text;
}

QString LogTextMaker::times(std::string_view name)
{
    const LogName parsed = LogName::parse(name);
    const QString start = timeText(parsed.startSecond);
    const QString end = timeText(parsed.endSecond);
    QString text;
    text.reserve(start.size() + 1 + end.size());
    text += start;
    text += u'-';
    text += end;
    return text;
}

// One line is kept per start second, and a log with the same start but another end replaces it. A
// log from 2:30:00 PM to 3:00:00 PM uses slot 52200 with end 54000.
QString LogTextMaker::logLine(std::string_view name)
{
    const LogName parsed = LogName::parse(name);
    const int start = parsed.startSecond;
    const int end = parsed.endSecond;
    Line* kept = nullptr;
    if (keepTexts_) {
        if (lines_.empty())
            lines_.resize(LogName::kSecondsPerDay);
        // The pointer stays good through the timeText() calls below, which may size timeTexts_ but
        // never lines_.
        kept = &lines_[static_cast<std::size_t>(start)];
        // An unused slot has end -1, which no second of the day equals, so it is never taken for a
        // kept line.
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

QString LogTextMaker::timeText(int second)
{
    const auto format = [second] { return core::formatLongTime(QTime::fromMSecsSinceStartOfDay(second * 1000)); };
    if (!keepTexts_)
        return format();
    if (timeTexts_.empty())
        timeTexts_.resize(LogName::kSecondsPerDay);
    QString& text = timeTexts_[static_cast<std::size_t>(second)];
    // Null marks a time not formatted yet.
    if (text.isNull())
        text = format();
    return text;
}

QString LogDisplayName(std::string_view name)
{
    // Keeping texts would size a table for a whole day just to format two times.
    LogTextMaker maker(false);
    QString text = maker.heading(name);
    text += QLatin1StringView("   ~");
    text += maker.times(name);
    return text;
}

} // namespace library
