#pragma once
// The log catalogue: the finished logs on the selected drives in the order
// they were recorded, which is their files' own (core::LogCatalogStore): by
// modification time, equal times by name. While the wall clock runs steadily
// that is the order of their names (start date and time); after it was set
// back, the logs recorded since come after the older ones that their names
// sort behind. The texts shown for each are LogTextMaker's.

#include "core/ProgramState.h"
#include "platform/drives/DriveService.h"

#include <string>
#include <string_view>
#include <vector>

namespace library {

// Scans "<drive>\Veldoran Log Data\*.wav" of every entry of state.goodDrives
// (ordinary files only) and keeps the names that IsCataloguedName accepts,
// each with its modification time (one look-up per file, relative to its
// folder). True when at least one was found; state.logCatalog then holds
// exactly those in the catalogue's order, equal times by name (bytes compared
// as unsigned char), a name found on two drives with one time in the order of
// the drives. False leaves state.logCatalog as it was.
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
