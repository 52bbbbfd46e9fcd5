#pragma once
// A log's file name read by position: the one reading of a name that the
// playback list, the panel's start time and the slider's range all take, so
// that what the list shows for a log and what the panel plays agree.
//
// The base is the part of the name before its first dot. Its characters 1-6
// are the start's date (year, month, day), 7-12 the start's time and its last
// six the end's time (hour, minute, second, two characters each). A name that
// does not follow that layout still reads and never fails: each two-character
// part counts as its leading digits after any blanks (none: 0), and a time
// past its range carries into the next unit and wraps past midnight.

#include <QDate>

#include <string_view>

namespace library {

struct LogName {
    static constexpr int kSecondsPerDay = 24 * 60 * 60;

    // Characters 1-6 of the base (fewer when it is shorter); a view into the
    // name that was read.
    std::string_view dateText;
    // The start's day; invalid when the date text is not six characters that
    // name a calendar date. Two-digit years 00-29 are 2000-2029, 30-99 are
    // 1930-1999.
    QDate date;
    // Seconds of the day, 0 to 86399.
    int startSecond = 0;
    int endSecond = 0;

    static LogName parse(std::string_view name);

    // Seconds from the start to the end; an end before the start is on the
    // next day (a log that ran past midnight).
    int lengthSeconds() const;
};

} // namespace library
