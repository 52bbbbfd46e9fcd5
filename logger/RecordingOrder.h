#pragma once
// The order of recording kept in the logs' own files.
//
// The catalogue, the playback list and auto-delete take the logs in the order
// of their files' modification times (core::LogCatalogStore). A log's name is
// its start on the local wall clock, which may go back: set by hand or by NTP,
// or repeating an hour at the end of summer time. The modification time is the
// time of the log's last write on the system clock, which may go back as well;
// so each finished log is made later than every log before it, and the order
// holds across restarts with nothing but the files.

#include "logger/LoggerContext.h"

#include <string>

namespace logger {

// Makes the finished log at `finishedLog` (a drive path, "C:\Veldoran Log
// Data\<finished name>") the latest recorded: when its modification time is not
// after that of every other log in the catalogue (state.logCatalog, the
// selected drives' logs as the last refresh found them), it is set to the
// newest of theirs plus 1 ms. So after the clock went back, the next logs'
// times follow the last one's closely until the real time passes it.
//
// Called once the log has its finished name and before the list is refreshed
// (a refresh after it catalogues the log at its place either way: a time set
// is reported to the followed catalogue). True when the time was set, with a
// line on the debug channel that names both logs; false when it was later
// already or the catalogue holds no other log. Throws std::runtime_error when
// the log is not there or its time cannot be read or set: the log keeps the
// time it has.
bool keepRecordingOrder(LoggerContext& ctx, const std::string& finishedLog);

} // namespace logger
