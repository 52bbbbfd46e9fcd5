#pragma once
// The logs a clip may take audio from: the finished logs in the log folders of
// the selected drives (the settings' GoodDrives, through the drive map), as the
// program's catalogue lists them, each with what the index knows of it.
//
// The files are the master: a log the index does not know (made by another
// program, copied in, the index deleted or unreadable) is taken with its time
// from its name (TimePrecision::Second) and its format and frames from its
// header; an index row whose file is gone is not taken. A row is used for a
// file only when the file is the one the row describes (same path or same
// device and inode, and the frames its header says now agree).

#include "archive/ArchiveIndex.h"
#include "platform/drives/DriveService.h"
#include "platform/settings/SettingsStore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace clip {

struct ClipSources {
    std::vector<archive::IndexedLog> logs;
    // Warnings met on the way ("the archive index at ... cannot be read: ...;
    // times are taken from the logs' names"), one line each.
    std::vector<std::string> warnings;
};

// `index` may be null or not open: the logs are then all from their names.
// With a range, only the logs that may hold audio of it are read (their headers
// opened, their rows looked up): those whose names put them within a day of
// it, those the index places in it, and those whose names give no time; a
// year of logs is then a day's work, not half a million headers.
ClipSources findClipSources(settings::SettingsStore& settings, drives::DriveService& drives,
                            archive::ArchiveIndex* index, std::int64_t fromUs = INT64_MIN,
                            std::int64_t toUs = INT64_MAX);

// The logs of [fromUs, toUs) as the index places them, for a door that must
// answer at once however large the archive (the web archive): no log folder is
// listed. A row is taken only when its drive is selected now (the settings'
// GoodDrives, as findClipSources reads them) and its name is one the log
// folder's listing would give; its file is where the drive map puts that
// drive's log folder now. For such a file the result is what findClipSources
// gives: the row itself when the file is still the log it describes (its
// path, its identity, the format and frames its header says), else the row
// the index has of the file (rowOf: by path, then identity), else the file
// from its name and header; a file that cannot be read is left out with
// findClipSources' warning ("C:\Veldoran Log Data\NAME is not there: ...;
// left out"); a file gone is left out silently, as the listing would not give
// it. So, for the logs the index knows, the clips of both are the same bytes.
// A file whose row is checked costs one header read and no query; only a
// changed file costs rowOf's queries.
//
// `index` must be open; when it fails on the way (no logs then, and the
// warning says why: "the archive index at PATH failed: ..."), the caller
// takes findClipSources instead.
ClipSources findIndexedClipSources(settings::SettingsStore& settings, drives::DriveService& drives,
                                   archive::ArchiveIndex& index, std::int64_t fromUs, std::int64_t toUs);

} // namespace clip
