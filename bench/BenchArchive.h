#pragma once
// What the archive benchmarks share: an archive of empty log files named as
// the recorder names them, and the plain tools' run they are measured against.

#include <QDateTime>

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// "YYMMDDHHNNSS  - HHNNSS.wav".
std::string logName(const QDateTime& start, const QDateTime& end);

// The name of log k of an archive: 15-minute logs one after another from 1 June
// 2021, their starts a few seconds off the grid as rollovers leave them.
std::string archiveLogName(long long k);

// Creates logs 0..count-1 as empty files, the logs of day d in folders[d % n]
// (96 logs a day); false when one cannot be made.
bool createArchive(const std::vector<std::filesystem::path>& folders, long long count);

// Runs the command through /bin/sh -c; true when it exits with 0.
bool runShell(const std::string& command);

// "LC_ALL=C ls -f FOLDER... | sort >/dev/null": what lists and sorts the same
// names and nothing more.
std::string listAndSortCommand(const std::vector<std::filesystem::path>& folders);
// The same folders' names with their modification times, in the order of the
// times (`find -printf` and `sort -n`): the job of a catalogue kept in the
// order of recording.
std::string listTimesAndSortCommand(const std::vector<std::filesystem::path>& folders);

double best(const std::vector<double>& runs);
double mean(const std::vector<double>& runs);

} // namespace bench
