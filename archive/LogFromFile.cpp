// A log's row from its name, header and file.

#include "archive/LogFromFile.h"

#include "archive/LogSoundFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace archive {
namespace {

// Builds an index row from a log file alone. logFromFile takes the file's identity first, then
// opens it through libsndfile, and only then fills the row, so each early return leaves ok false
// with the reason in problem. The start time comes from the stamp in the name through
// startUsFromName, which relies on the process's time zone rules; twoDigits does no checking and
// needs its characters tested beforehand.
int twoDigits(std::string_view text, std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

int bitsOf(int format)
{
    // The mask drops the container type and byte order, so one sample encoding gives one answer in
    // whatever container. Encodings not listed give 0.
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 32;
    case SF_FORMAT_DOUBLE:
        return 64;
    default:
        return 0;
    }
}

} // namespace

std::optional<std::int64_t> startUsFromName(std::string_view name)
{
    if (name.size() < 12)
        return std::nullopt;
    for (std::size_t at = 0; at < 12; ++at)
        if (name[at] < '0' || name[at] > '9')
            return std::nullopt;
    const int year = twoDigits(name, 0);
    std::tm parts{};
    // tm_year counts from 1900: "29" becomes 129 (2029), "30" becomes 30 (1930).
    parts.tm_year = (year < 30 ? 2000 + year : 1900 + year) - 1900;
    parts.tm_mon = twoDigits(name, 2) - 1;
    parts.tm_mday = twoDigits(name, 4);
    parts.tm_hour = twoDigits(name, 6);
    parts.tm_min = twoDigits(name, 8);
    parts.tm_sec = twoDigits(name, 10);
    // -1 leaves it to mktime to find out whether summer time was in force.
    parts.tm_isdst = -1;
    // The day has no upper bound here, since the month comparison after mktime catches it.
    if (parts.tm_mon < 0 || parts.tm_mon > 11 || parts.tm_mday < 1 || parts.tm_hour > 23 || parts.tm_min > 59
        || parts.tm_sec > 59)
        return std::nullopt;
    // Kept because mktime rewrites parts in place.
    const int month = parts.tm_mon;
    const std::time_t seconds = std::mktime(&parts);
    // mktime carries 31 April into May: such a day is no calendar date. (An
    // hour skipped at the start of summer time carries too, and is kept.)
    if (seconds == static_cast<std::time_t>(-1) || parts.tm_mon != month)
        return std::nullopt;
    return static_cast<std::int64_t>(seconds) * 1'000'000;
}

std::optional<FileIdentity> fileIdentity(const std::string& nativePath)
{
    struct stat status {};
    if (::stat(nativePath.c_str(), &status) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000
                            + status.st_mtim.tv_nsec / 1000};
}

std::string fileNameOf(const std::string& nativePath)
{
    const std::size_t slash = nativePath.rfind('/');
    return slash == std::string::npos ? nativePath : nativePath.substr(slash + 1);
}

FileLog logFromFile(const std::string& drive, const std::string& nativePath)
{
    FileLog result;
    const std::optional<FileIdentity> identity = fileIdentity(nativePath);
    if (!identity) {
        result.problem = std::string("is not there: ") + std::strerror(errno);
        return result;
    }
    const LogSoundFile file(nativePath);
    if (!file.handle()) {
        result.problem = "cannot be read as audio: " + file.error();
        return result;
    }
    const SF_INFO& info = file.info();
    // The rate is a divisor further down, so zero must not get past here.
    if (info.samplerate <= 0 || info.channels <= 0) {
        result.problem = "cannot be read as audio: its header gives no rate or no channels";
        return result;
    }
    IndexedLog& log = result.log;
    log.drive = drive;
    log.nativePath = nativePath;
    log.name = fileNameOf(nativePath);
    log.samplesPerSec = info.samplerate;
    log.bitsPerSample = bitsOf(info.format);
    log.channels = info.channels;
    log.frames = info.frames;
    log.ending = LogEnding::Unknown;
    log.precision = TimePrecision::Second;
    log.fileDevice = identity->device;
    log.fileInode = identity->inode;
    // Without a stamp, the modification time counts as the log's end. Multiplying before dividing
    // keeps fractions of a second: 72,000 frames at 48,000 per second take off 1,500,000
    // microseconds, not 1,000,000.
    if (const std::optional<std::int64_t> named = startUsFromName(log.name))
        log.firstFrameUs = *named;
    else
        log.firstFrameUs = identity->modifiedUs - log.frames * 1'000'000 / log.samplesPerSec;
    result.ok = true;
    return result;
}

} // namespace archive
