#pragma once
// The record side's procedures: settings, drives and their space, the choice of
// the drive for each log and auto-delete. Log start, stop and rollover are
// LogRecorder's.

#include "logger/LoggerContext.h"

#include <cstdint>
#include <optional>
#include <string>

namespace logger {

// Reads the settings into the shared state, applies the recording format to
// the capture control and fills the panel's format labels and available time.
// Never writes to the store.
void LoadSettings(LoggerContext& ctx);

// A setting read as a number: the leading decimal number of the text rounded
// half to even to 16 bits; nullopt for an empty text or one whose number does
// not fit 16 bits (such a hand-edited value counts as missing).
// The panel's "Available time" for the space last measured, no log counted;
// called when the space or the format changed (the settings read, logs deleted).
void ShowTimeAvailable(LoggerContext& ctx);

std::optional<std::int16_t> settingNumber(const std::string& text);

void EnumerateDrives(LoggerContext& ctx);
void LoadGoodDrives(LoggerContext& ctx);
void RefreshDriveSpace(LoggerContext& ctx);
// Bytes free and in total on a drive ("C:" or "C:\"); -1 when the query fails.
std::int64_t DriveFreeBytes(LoggerContext& ctx, const std::string& drive);
std::int64_t DriveTotalBytes(LoggerContext& ctx, const std::string& drive);

// The first selected drive with Reserve x 1,000,000 + 500,000 bytes free, blanks
// trimmed; the empty text (after "NO MORE SPACE") when none has room and none can
// be made: with auto-delete off, or with auto-delete on when no finished log is
// left that can be deleted.
std::string ChooseRecordDrive(LoggerContext& ctx);
// Deletes the oldest finished log and brings the list, the player and the space
// table up to date. False when the log could not be deleted (or there was none).
bool DeleteOldestLog(LoggerContext& ctx);

// "NO MORE SPACE".
void showNoMoreSpace();

} // namespace logger
