#pragma once
// A log's row as its file alone gives it: its time from its name, its format
// and frames from its header, its identity from the file system. What the
// index takes for a log it does not know (found on a drive, recorded while the
// index could not be written, the index begun anew), and what any reader takes
// for a log the index has no row of, so that both read a file the same way.

#include "archive/ArchiveIndex.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace archive {

// The start stamp at the beginning of a log's name, "YYMMDDHHNNSS", read as the
// local time it was written in (by the TZ rules), in microseconds since
// 1970-01-01 00:00 UTC. nullopt when the name does not begin with twelve digits
// of a calendar date and a time of day. Two-digit years 00-29 are 2000-2029,
// 30-99 are 1930-1999, as the log list reads them. A stamp in the repeated hour
// at the end of summer time is taken as the C library's mktime takes it: the
// name cannot tell, which is why such a time is TimePrecision::Second.
std::optional<std::int64_t> startUsFromName(std::string_view name);

// The file's identity (st_dev, st_ino) and modification time; nullopt when
// there is no such file.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modifiedUs = 0;
};
std::optional<FileIdentity> fileIdentity(const std::string& nativePath);

// The last part of a path: the log's file name.
std::string fileNameOf(const std::string& nativePath);

struct FileLog {
    bool ok = false;
    IndexedLog log;      // id 0, ending Unknown, precision Second, chain 0
    std::string problem; // why not ok: "cannot be read as audio: ..."
};

// The row of the log at `nativePath` on `drive`: format and frames from its
// header as libsndfile reads it (a header that claims more audio than the file
// holds gives the frames that are there), firstFrameUs from its name, or, for a
// name without a stamp, its modification time less its length. Not ok when the
// file is not there or is not audio.
FileLog logFromFile(const std::string& drive, const std::string& nativePath);

} // namespace archive
