#pragma once
// The log catalogue: the finished logs on the selected drives, sorted by name
// (so by start date and time), and the text the playback list shows for each.

#include "core/ProgramState.h"
#include "platform/drives/DriveService.h"

#include <QString>

#include <string>
#include <vector>

namespace library {

// Scans "<drive>\Veldoran Log Data\*.wav" of every entry of state.goodDrives
// (ordinary files only, at most 100,001 names per drive) and keeps the names
// longer than 24 characters after trimming blanks (characters of the name read
// as UTF-8; a byte that is not part of a valid sequence counts as one). True
// when at least one was found; state.logCatalog then holds exactly those,
// sorted. False leaves state.logCatalog as it was.
bool BuildLogCatalog(core::ProgramState& state, drives::DriveService& drives);

// Sorts entries low..high in place, ascending by name compared byte by byte
// (as unsigned char), exchanging whole entries; equal names in no defined
// order. Bounds outside the array are taken as its ends.
void SortLogCatalog(std::vector<core::LogEntry>& entries, int low, int high);

// "Friday, March 15, 1996   ~2:30:00 PM-3:00:00 PM": weekday, month, day and
// four-digit year of the start, three blanks and a tilde, then start and end
// time in the locale's long time format. Two-digit years 00-29 are 2000-2029,
// 30-99 are 1930-1999. A name that does not follow the log layout gives what can
// be read of it and never fails: each two-character part counts as its leading
// digits (none: 0), a time past its range carries into the next unit and wraps
// past midnight, and when the first six characters are not a calendar date the
// heading is the name itself, with control characters and "~" replaced by
// U+FFFD (so the heading never ends early nor begins with a tab).
QString LogDisplayName(const std::string& name);

} // namespace library
