#pragma once
// The shared program state: one copy for the whole run, touched only on the
// user-interface thread, never saved as such (what persists goes through the
// settings store).
//
// Byte counts are 64-bit here, so a big drive or a sum over drives never
// overflows, and -1 still means that a drive query failed.

#include "core/LogCatalogStore.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace core {

struct DriveSpaceRecord {
    std::string drive;            // upper case; "ALL" in the summary row
    std::int64_t totalBytes = 0;  // -1 when the query failed; the sum in "ALL"
    std::int64_t freeBytes = 0;   // likewise
};

// Trigger action codes.
enum TriggerAction : std::int16_t {
    TriggerInactive = 0,
    TriggerStartRecord = 1,
    TriggerStopRecord = 2,
    TriggerStartPlay = 3,
    TriggerStopPlay = 4,
};

struct ProgramState {
    std::vector<std::string> allDrives;            // eligible drives, as the system lists them
    std::vector<std::string> goodDrives;           // selected drives, in selection order
    std::vector<DriveSpaceRecord> driveSpaceTable; // one row per good drive, then "ALL"
    LogCatalogStore logCatalog;                    // finished logs, in the order of recording
    std::array<std::int16_t, 4> triggerActions{};  // triggers 1..4
    std::int16_t maxTime = 0;                      // minutes
    std::int16_t reserve = 0;                      // megabytes of 1,000,000 bytes
    std::int16_t autoDelete = 0;                   // 0 or 1
    std::int16_t audioClick = 0;                   // 0 or 1
    std::int16_t displayOption = 0;                // 0 record, 1 playback, 2 both
    std::int32_t currentBytesPerSecond = 0;
    // A format was given to the capture control while a log ran: the running
    // log keeps its own on the panel and in CurrentBytesPerSecond, and the new
    // one shows when the log ends.
    bool formatPending = false;
    std::string recordingDrive;
    std::uint32_t logStartTicks = 0;  // millisecond counter at the log's start
    std::int64_t logStartTime = 0;    // the log's start, Unix time in seconds
    std::int64_t logStartFreeBytes = 0;
    std::uint8_t runnerStep = 0;      // 0..27
    std::int16_t deletingLogs = 0;
    std::int16_t playStartHour = 0;
    std::int16_t playStartMinute = 0;
    std::int16_t playStartSecond = 0;
};

} // namespace core
