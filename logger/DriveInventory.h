#pragma once
// The drives: the eligible ones, the selected ones with their log folders, and
// the space table over the selected ones.

#include "logger/LoggerContext.h"

#include <cstdint>
#include <string>

namespace logger {

void EnumerateDrives(LoggerContext& ctx);
void LoadGoodDrives(LoggerContext& ctx);
// The space table: a row per selected drive, in their order, then "ALL" with
// the sums, in which drives on one volume (volumeSerialNumber) count once.
void RefreshDriveSpace(LoggerContext& ctx);
// Bytes free and in total on a drive ("C:" or "C:\"); -1 when the query fails.
std::int64_t DriveFreeBytes(LoggerContext& ctx, const std::string& drive);
std::int64_t DriveTotalBytes(LoggerContext& ctx, const std::string& drive);

} // namespace logger
