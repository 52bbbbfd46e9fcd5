/*
 * Builds the text of a log's start and finish lines; the frame count in the latter comes from
 * framesInLog, which the caller runs first and passes on.
 */
#include "logger/LogEventLines.h"

#include "logger/WaveLayout.h"
#include "platform/files/RegularFile.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace logger {
namespace {

const char* endText(LogEnd end)
{
    switch (end) {
    case LogEnd::RolledOver:
        return "rolled over";
    case LogEnd::Closed:
        return "closed with the program";
    case LogEnd::Stopped:
        break;
    }
    return "stopped";
}

} // namespace

std::string logStartedLine(const std::string& nativePath, const std::string& drive)
{
    return "Log started: " + nativePath + " (drive " + drive + ")\n";
}

std::string logFinishedLine(const std::string& nativePath, LogEnd end, std::uint32_t lengthMs,
                            std::optional<std::uint64_t> frames)
{
    char length[32];
    // Tenths are cut, not rounded: 61980 ms gives 61 and 980 / 100 = 9, so "61.9 s".
    std::snprintf(length, sizeof length, "%u.%u s", lengthMs / 1000, lengthMs % 1000 / 100);
    std::string line = "Log finished: " + nativePath + " (" + endText(end) + "; " + length;
    // Tests presence, not value: a count of 0 still prints as "0 frames".
    if (frames)
        line += ", " + std::to_string(*frames) + " frames";
    return line + ")\n";
}

std::optional<std::uint64_t> framesInLog(const std::string& nativePath)
{
    const int fd = files::openRegularFile(nativePath, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::string why;
    std::optional<WaveLayout> layout;
    // A failed fstat leaves layout empty and ends in nullopt too, after the descriptor is closed.
    if (::fstat(fd, &st) == 0)
        layout = readWaveLayout(fd, static_cast<std::uint64_t>(st.st_size), why);
    ::close(fd);
    // A zero blockAlign must stop here, as the division below would fail on it.
    if (!layout || layout->blockAlign == 0)
        return std::nullopt;
    return layout->dataSize / layout->blockAlign;
}

} // namespace logger
