#pragma once
// Drives C: and D: mapped to fresh temporary folders, with helpers that put
// real (empty) log files into their log folders, and log names built from a
// start and an end time the way the recorder names them.

#include "core/ProgramState.h"
#include "platform/drives/testing/FakeDriveService.h"
#include "tests/support/TempFolder.h"

#include <QDateTime>

#include <cstdint>
#include <filesystem>
#include <string>

class LogFolders {
public:
    LogFolders();
    LogFolders(const LogFolders&) = delete;
    LogFolders& operator=(const LogFolders&) = delete;

    drives::FakeDriveService& drives() { return drives_; }
    // The folder drive `letter` stands for (it exists; its log folder may not).
    std::filesystem::path driveFolder(char letter) const;
    // "<drive folder>/Veldoran Log Data", created on first use.
    std::filesystem::path logFolder(char letter);
    // Creates an empty file of that name in the drive's log folder, modified
    // at `modified` (nanoseconds since 1970 UTC). By default every file has
    // one time, so that the names give the order, as the names of logs
    // recorded on a steady clock do, however fast the files are made.
    static constexpr std::int64_t kSteadyClock = 1'700'000'000'000'000'000;
    void addFile(char letter, const std::string& name, std::int64_t modified = kSteadyClock);
    // Sets a file's modification time, as the recorder or a touch would.
    void setModified(char letter, const std::string& name, std::int64_t modified);
    // The modification time of a file in the drive's log folder.
    std::int64_t modified(char letter, const std::string& name);

private:
    testsupport::TempFolder root_{"log-folders"};
    drives::FakeDriveService drives_;
};

// "YYMMDDHHNNSS  - HHNNSS.wav": the name of a finished log.
std::string finishedLogName(const QDateTime& start, const QTime& end);
// "YYMMDDHHNNSS .wav": the name of a log being recorded.
std::string recordingLogName(const QDateTime& start);
