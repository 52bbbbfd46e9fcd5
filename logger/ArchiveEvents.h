#pragma once
// What the logger and the log library tell the archive index, as it happens:
// a log's start, its first frame's time, its finished name, a log recovered at
// start-up, a log deleted by the operator or by auto-delete, the catalogue as
// each refresh leaves it. The shell connects these to the index's writer.
//
// Every call is made on the user-interface thread, in the order the things
// happened, and must return at once: an implementation hands its work
// elsewhere and never waits for a disk or a lock. Nothing the logger does
// depends on what is done with them; without an implementation (the context's
// pointer null) everything works as before.
//
// Logs are named by their native paths, as the control and the debug lines
// name them; drives by their letters ("C:").

#include "core/LogCatalogStore.h"
#include "logger/LogEventLines.h"

#include <cstdint>
#include <optional>
#include <string>

namespace logger {

class ArchiveEvents {
public:
    virtual ~ArchiveEvents() = default;

    // A log began recording into `nativePath` (its recording name), in the
    // format the control records it in.
    virtual void logStarted(const std::string& drive, const std::string& nativePath, int samplesPerSec,
                            int bitsPerSample, int channels) = 0;
    // The control's FirstFrameTime of the running log, once it has one
    // (peltavox::FirstFrameTime's three numbers); told once per log.
    virtual void firstFrameKnown(const std::string& nativePath, std::int64_t unixMicros, std::uint64_t stream,
                                 std::uint64_t streamFrame) = 0;
    // The log recorded as `recordingPath` is finished as `finishedPath` (the
    // same when it kept its recording name); `frames` as its header says,
    // nullopt when that cannot be read.
    virtual void logFinished(const std::string& recordingPath, const std::string& finishedPath, LogEnd end,
                             std::optional<std::uint64_t> frames) = 0;
    // A log cut off before it was finished was made whole at start-up.
    virtual void logRecovered(const std::string& drive, const std::string& finishedPath) = 0;
    // A finished log was deleted: by the operator, or by auto-delete to make
    // room, `why` saying for which drive ("no room on C: (reserve 10 MB)").
    virtual void logDeleted(const std::string& nativePath, bool byOperator, const std::string& why) = 0;
    // The catalogue as a refresh left it; empty when the refresh found no log.
    virtual void catalogueChanged(const core::LogCatalogStore& logs) = 0;
};

} // namespace logger
