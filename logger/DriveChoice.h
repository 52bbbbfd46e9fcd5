#pragma once
// The choice of the drive for each log, with auto-delete of the oldest logs.

#include "logger/LoggerContext.h"

#include <cstdint>
#include <functional>
#include <string>

namespace logger {

// What the drive choice does when no drive has room and none can be made: say
// "NO MORE SPACE" (before a log would start), or only write a warning to the
// debug channel (for a start request while a log runs, which starts nothing;
// its modal box would keep the running log from its ticks).
enum class WhenNoRoom { SayNoMoreSpace, SayNothing };

// The first selected drive with Reserve x 1,000,000 + 500,000 bytes free, blanks
// trimmed; the empty text when none has room and none can be made: with
// auto-delete off, or with auto-delete on when deleting every finished log that
// is left could not bring any selected drive to that mark, or when the oldest
// cannot be deleted. Each pass measures the drives again: a deletion counts
// only for the space the drive then reports. Drives on one volume share its
// free space and the one reserve: each is measured alone against that mark,
// never with the others' space added, so the reserve is kept once per volume.
// `noRoom`, when given, is called once it is clear that no drive has room,
// before that is said: the box waits for the operator, and what follows from
// no room (the outage, its alarm) must not wait with it.
std::string ChooseRecordDrive(LoggerContext& ctx, WhenNoRoom whenNoRoom = WhenNoRoom::SayNoMoreSpace,
                              const std::function<void()>& noRoom = {});
// Releases the log the player holds, deletes the oldest finished log (the
// catalogue's first: the one recorded first, whatever its name) and brings
// the list, the player and the space table up to date. False when the log could
// not be deleted (or there was none), unless it had gone already (another
// program deleted it) and the list, brought up to date, no longer begins with
// it: the next pass then takes the log that is oldest now. A deleted log is
// told to the archive (ctx.archive) with the drive that had no room, the drive
// it lay on: "no room on C: (reserve 10 MB)".
bool DeleteOldestLog(LoggerContext& ctx);
// True when deleting the catalogued logs that are still there could bring some
// selected drive to `threshold` free bytes: its measured free bytes (as the
// space table holds them) and the space of the logs on its volume.
bool DeletingCanMakeRoom(LoggerContext& ctx, std::int64_t threshold);

// "NO MORE SPACE".
void showNoMoreSpace();

} // namespace logger
