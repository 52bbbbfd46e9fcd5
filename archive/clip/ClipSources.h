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

} // namespace clip
