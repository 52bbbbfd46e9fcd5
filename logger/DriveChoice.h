#pragma once
// The choice of the drive for each log, with auto-delete of the oldest logs.

#include "logger/LoggerContext.h"

#include <string>

namespace logger {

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
