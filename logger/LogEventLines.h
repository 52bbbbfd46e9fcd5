#pragma once
// The lines that tell an operator, at info priority, when a log starts and how
// it finished: one event, one line, each naming the log by its file system
// path (what a monitor or a system-log reader can open), not by its drive form.
//
//   Log started: /srv/logs/Veldoran Log Data/270102143000 .wav (drive D:)
//   Log finished: /srv/logs/Veldoran Log Data/270102143000  - 143100.wav (stopped; 60.0 s, 2646000 frames)
//
// The length is the log's real one, as the millisecond counter measured it; the
// frames are what its header says it holds, left out when it cannot be read.

#include <cstdint>
#include <optional>
#include <string>

namespace logger {

// How a log came to its end.
enum class LogEnd {
    Stopped,    // a stop request
    RolledOver, // its length or its drive's reserve reached, or its file gone
    Closed,     // the window's closing
};

std::string logStartedLine(const std::string& nativePath, const std::string& drive);
std::string logFinishedLine(const std::string& nativePath, LogEnd end, std::uint32_t lengthMs,
                            std::optional<std::uint64_t> frames);

// The audio frames the WAVE file at `nativePath` holds as its header has it;
// nullopt when it is no ordinary file or no WAVE file.
std::optional<std::uint64_t> framesInLog(const std::string& nativePath);

} // namespace logger
