#pragma once
// The texts shown for a log name (read as LogName reads it), in the two parts that the playback list puts
// on separate lines: the day heading and the "start-end" times. LogDisplayName
// is heading + "   ~" + times; the heading never holds a tilde, so splitting
// that text at its first tilde gives these parts back.
//
// A maker that keeps its texts remembers the last heading and every formatted
// time of day, since the logs of one fill share days and many share times. It
// is meant to live for one fill of the list: it does not notice a change of
// the locale.

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace library {

class LogTextMaker {
public:
    explicit LogTextMaker(bool keepTexts = true) : keepTexts_(keepTexts) {}

    // "Friday, March 15, 1996"; when the first six characters of the name are
    // not a date, the name itself, with control characters and the tilde
    // replaced by U+FFFD (so that it can never pass for a log line, which begins
    // with a tab, nor end early).
    QString heading(std::string_view name);
    // "2:30:00 PM-3:00:00 PM": start and end in the locale's long time format.
    QString times(std::string_view name);
    // The log's line in the list: a tab, then the times without blanks at
    // either end. Logs with the same start and end share one text.
    QString logLine(std::string_view name);

private:
    struct Line {
        int end = -1; // second of the day
        QString text;
    };

    QString timeText(int second);

    bool keepTexts_;
    std::string lastDate_; // the date part of the last dated heading
    QString lastHeading_;
    std::vector<QString> timeTexts_; // by second of the day; null until made
    std::vector<Line> lines_;        // the last line made, by second of its start
};

// "Friday, March 15, 1996   ~2:30:00 PM-3:00:00 PM": weekday, month, day and
// four-digit year of the start, three blanks and a tilde, then start and end
// time in the locale's long time format. Two-digit years 00-29 are 2000-2029,
// 30-99 are 1930-1999. A name that does not follow the log layout gives what can
// be read of it and never fails: each two-character part counts as its leading
// digits (none: 0), a time past its range carries into the next unit and wraps
// past midnight, and when the first six characters are not a calendar date the
// heading is the name itself, with control characters and "~" replaced by
// U+FFFD (so the heading never ends early nor begins with a tab).
QString LogDisplayName(std::string_view name);

} // namespace library
