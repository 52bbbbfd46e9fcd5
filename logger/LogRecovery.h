#pragma once
// Logs cut off before they were finished, made whole at start-up.
//
// A log keeps its recording name ("960612143005 .wav") when the program ends
// without stopping it: the Exit command, a crash, a kill, a power loss. Such a
// file is not listed, played or auto-deleted, so it is finished here, once the
// drives are known and before the playback list is first filled:
//   - a file that a live writer holds (the control's exclusive lock on it is
//     taken) is left alone;
//   - the header's sizes are set to cover exactly the whole blocks of audio
//     the file holds (a partial block at the end is cut off, a pad byte kept
//     after odd data);
//   - it is renamed to its finished name, whose stop time is the start stamp
//     plus its audio length in whole seconds (past midnight the clock wraps, as
//     finished names always do).
// A file at such a name that holds no audio at all (no whole block after its
// header, or not a byte: what a kill leaves within the first second of a log,
// before the control's first buffer reached it) is a log of ours with nothing
// to keep, and is removed, with a line saying so: an ordinary file, not held
// by a writer, with a stamp that is a time, and either empty (the control
// writes the header as it creates the file, so nothing else leaves a file of
// that name with no byte) or a PCM WAVE header.
// Anything else at such a name (one shorter than a header, one that is not a
// PCM WAVE file, one longer than the 32-bit sizes of a WAVE header describe,
// a folder, a symbolic link, a file being written, a finished name that is
// taken, a stamp that is no time) is left exactly as it is (bytes, length and
// time) and named on the debug channel at warning priority. Every recovered or removed
// log gets one line there. Nothing but a log's own header and its partial
// last block is written, and nothing but a log without audio is deleted.

#include "logger/LoggerContext.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace logger {

struct RecoveredLog {
    enum class Outcome {
        Recovered,
        InUse,       // a live writer holds it
        NotAFile,    // a folder, a symbolic link, a FIFO, ...
        Unreadable,  // cannot be opened, too short or not a PCM WAVE file
        NameTaken,   // its finished name is there already
        BadStamp,    // the twelve digits are no date and time
        TooLong,     // longer than the 32-bit sizes of a WAVE header describe
        Removed,     // it held no audio and is gone
    };
    std::string name;      // the recording name it had
    Outcome outcome = Outcome::Unreadable;
    std::string finished;  // the finished name (when recovered)
    std::uint32_t dataBytes = 0; // audio bytes the header covers (when recovered)
    std::string drive;     // the selected drive it was found on ("C:"; "" from RecoverCutLogsIn)
    std::filesystem::path folder; // the log folder it was found in
};

// True for a recording name: twelve digits, a blank and ".wav".
bool isRecordingName(std::string_view name);

// Finishes the cut logs in one log folder; `shownFolder` is how the folder is
// named on the debug channel. One result per recording name found.
std::vector<RecoveredLog> RecoverCutLogsIn(const std::filesystem::path& folder, const std::string& shownFolder);

// The same for the log folder of every selected drive.
std::vector<RecoveredLog> RecoverCutLogs(drives::DriveService& drives, const std::vector<std::string>& goodDrives);
// The same for the context's drives; each log recovered is told to the
// archive (ctx.archive).
void RecoverCutLogs(LoggerContext& ctx);

} // namespace logger
