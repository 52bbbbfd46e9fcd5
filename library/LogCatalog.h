#pragma once
// The log catalogue: the finished logs on the selected drives, sorted by name
// (so by start date and time). The texts shown for each are LogTextMaker's.

#include "core/ProgramState.h"
#include "platform/drives/DriveService.h"

#include <string>
#include <string_view>
#include <vector>

namespace library {

// Scans "<drive>\Veldoran Log Data\*.wav" of every entry of state.goodDrives
// (ordinary files only) and keeps the names that IsCataloguedName accepts.
// True when at least one was found; state.logCatalog then holds exactly those,
// sorted by name (bytes compared as unsigned char), a name found on two drives
// in the order of the drives. False leaves state.logCatalog as it was.
bool BuildLogCatalog(core::ProgramState& state, drives::DriveService& drives);

// A finished log's name: it ends in ".wav" (in any case), is longer than 24
// characters after trimming blanks (characters of the name read as UTF-8; a
// byte that is not part of a valid sequence counts as one), and a drive path
// carries it exactly (drives::carriesFileName: no backslash). The log being
// recorded (17 characters) is not one.
bool IsCataloguedName(std::string_view name);

// Sorts entries low..high in place, ascending by name compared byte by byte
// (as unsigned char), exchanging whole entries; equal names in no defined
// order. Bounds outside the array are taken as its ends.
void SortLogCatalog(std::vector<core::LogEntry>& entries, int low, int high);

} // namespace library
