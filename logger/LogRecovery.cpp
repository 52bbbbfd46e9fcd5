// Finishing the logs that kept their recording name: header sizes from the
// audio on the disk, then the finished name; one with no audio is removed.

#include "logger/LogRecovery.h"

#include "core/ProgramState.h"
#include "core/RunStep.h"
#include "logger/LogRecorder.h"
#include "logger/WaveLayout.h"
#include "platform/ascii/AsciiText.h"
#include "platform/debug/DebugOutput.h"
#include "platform/drives/RenameNoReplace.h"
#include "platform/files/RegularFile.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace logger {
namespace {

namespace fs = std::filesystem;
using Outcome = RecoveredLog::Outcome;

bool writeLE32(int fd, std::uint64_t offset, std::uint32_t value)
{
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    ssize_t put;
    do
        put = ::pwrite(fd, bytes, sizeof bytes, static_cast<off_t>(offset));
    while (put < 0 && errno == EINTR);
    return put == static_cast<ssize_t>(sizeof bytes);
}

// The most a RIFF header's 32-bit size counts: the bytes after its first 8.
constexpr std::uint64_t kMaxRiffSize = 0xFFFFFFFFull;

// Why a file of `bytes` (or one that needs that length) is left as it is.
std::string tooLong(std::uint64_t bytes)
{
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.1f GiB", static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0));
    return "it is longer than a WAV header can describe (" + std::to_string(bytes) + " bytes, " + shown + ")";
}

// The start stamp's time of day, when its twelve digits are a date and a time.
std::optional<QTime> stampTime(const std::string& name)
{
    auto number = [&](std::size_t at) { return (name[at] - '0') * 10 + (name[at + 1] - '0'); };
    const QDate date(2000 + number(0), number(2), number(4));
    const QTime time(number(6), number(8), number(10));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return time;
}

const char* kindOf(const fs::file_status& status)
{
    switch (status.type()) {
    case fs::file_type::directory: return "a folder";
    case fs::file_type::symlink: return "a symbolic link";
    case fs::file_type::fifo: return "a FIFO";
    case fs::file_type::socket: return "a socket";
    case fs::file_type::block:
    case fs::file_type::character: return "a device";
    default: return "not an ordinary file";
    }
}

class Closer {
public:
    explicit Closer(int fd) : fd_(fd) {}
    ~Closer() { ::close(fd_); }
    Closer(const Closer&) = delete;
    Closer& operator=(const Closer&) = delete;

private:
    int fd_;
};

// Removes a log that holds no audio (while this process holds its lock, so no
// writer starts on it meanwhile); `what` says what it held.
RecoveredLog& removeWithoutAudio(const fs::path& path, const char* what, RecoveredLog& result, std::string& why)
{
    std::error_code error;
    fs::remove(path, error);
    if (error) {
        result.outcome = Outcome::Unreadable;
        why = std::string(what) + " but cannot be removed: " + error.message();
        return result;
    }
    result.outcome = Outcome::Removed;
    why = what;
    return result;
}

// Finishes one file, removes it when it holds no audio, or says why it stays
// as it is (in `why`).
RecoveredLog recoverOne(const fs::path& folder, const std::string& name, std::string& why)
{
    RecoveredLog result;
    result.name = name;
    const fs::path path = folder / name;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error || status.type() != fs::file_type::regular) {
        result.outcome = Outcome::NotAFile;
        why = error ? "it cannot be looked at: " + error.message() : std::string("it is ") + kindOf(status);
        return result;
    }
    const int fd = files::openRegularFile(path.string(), O_RDWR | O_NOFOLLOW);
    if (fd < 0) {
        result.outcome = errno == EINVAL || errno == ELOOP ? Outcome::NotAFile : Outcome::Unreadable;
        why = errno == EINVAL || errno == ELOOP ? std::string("it is not an ordinary file")
                                                : std::string("it cannot be opened: ") + std::strerror(errno);
        return result;
    }
    const Closer closer(fd);
    // The control holds an exclusive lock on the file it writes; held
    // elsewhere, the file is being recorded. Held here, no writer can start on
    // it until it is finished. A file system without locks has no live writer
    // to tell apart; the file is taken as it is.
    int locked;
    do
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0 && errno == EWOULDBLOCK) {
        result.outcome = Outcome::InUse;
        why = "a live writer holds it";
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = std::string("it cannot be looked at: ") + std::strerror(errno);
        return result;
    }
    const std::uint64_t fileSize = static_cast<std::uint64_t>(st.st_size);
    // Bytes past what a RIFF size counts could only be "repaired" by cutting
    // them off; the control's writer stops short of that length, so such a
    // file is none it left, and every byte of it is kept.
    if (fileSize > 8 + kMaxRiffSize) {
        result.outcome = Outcome::TooLong;
        why = tooLong(fileSize);
        return result;
    }
    std::optional<WaveLayout> layout;
    if (fileSize > 0) {
        layout = readWaveLayout(fd, fileSize, why);
        if (!layout)
            return result;
    }
    const std::optional<QTime> start = stampTime(name);
    if (!start) {
        result.outcome = Outcome::BadStamp;
        why = "its name is no start time";
        return result;
    }
    if (!layout)
        return removeWithoutAudio(path, "it is empty", result, why);

    // Sizes in 64 bits until they are known to fit the header's 32.
    const std::uint64_t onDisk = fileSize - layout->dataStart;
    // A header that agrees with the disk (a pad byte after odd data included)
    // is kept as it is; otherwise the whole blocks on the disk count.
    const bool headerAgrees = layout->dataSize % layout->blockAlign == 0 &&
                              (onDisk == layout->dataSize || (layout->dataSize % 2 == 1 && onDisk == layout->dataSize + 1ull));
    const std::uint64_t wholeBlocks = headerAgrees ? layout->dataSize : onDisk - onDisk % layout->blockAlign;
    const std::uint64_t riffSize64 = layout->dataStart - 8 + wholeBlocks + (wholeBlocks & 1);
    // Within the length limit, odd audio's pad byte can still take the RIFF
    // size one past what it counts; then no header describes the file either.
    if (riffSize64 > kMaxRiffSize) {
        result.outcome = Outcome::TooLong;
        why = tooLong(8 + riffSize64);
        return result;
    }
    const auto dataSize = static_cast<std::uint32_t>(wholeBlocks);
    const std::uint64_t frames = dataSize / layout->blockAlign;
    if (frames == 0)
        return removeWithoutAudio(path, "it holds a header and no audio", result, why);
    // Only the time of day counts in the name; a length in seconds (at a rate
    // of one frame a second, up to 2^32) may pass what an int holds.
    const int seconds = static_cast<int>(frames / layout->samplesPerSec % 86400);
    result.finished = LogRecorder::finishedName(name, start->addSecs(seconds));
    result.dataBytes = dataSize;
    if (fs::symlink_status(folder / result.finished, error).type() != fs::file_type::not_found) {
        result.outcome = Outcome::NameTaken;
        why = "its finished name " + result.finished + " is taken";
        return result;
    }

    const auto riffSize = static_cast<std::uint32_t>(riffSize64);
    const std::uint64_t length = 8 + std::uint64_t(riffSize);
    bool changed = false;
    int failure = 0; // errno of the first write that failed
    auto note = [&](bool done) {
        if (!done && failure == 0)
            failure = errno != 0 ? errno : EIO;
    };
    if (layout->dataSize != dataSize) {
        note(writeLE32(fd, layout->dataStart - 4, dataSize));
        changed = true;
    }
    if (layout->riffSize != riffSize) {
        note(writeLE32(fd, 4, riffSize));
        changed = true;
    }
    // A partial block at the end is no audio; odd data keeps its pad byte.
    if (fileSize != length) {
        note(::ftruncate(fd, static_cast<off_t>(length)) == 0);
        changed = true;
    }
    if (changed) {
        // The log keeps the time of its last audio: the list and auto-delete
        // order the logs by it, and the repair is no recording.
        const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
        note(::futimens(fd, times) == 0);
        note(::fdatasync(fd) == 0);
    }
    if (failure != 0) {
        why = std::string("its header cannot be written: ") + std::strerror(failure);
        return result;
    }
    std::error_code renameError;
    if (!drives::renameNoReplace(path, folder / result.finished, renameError)) {
        result.outcome = renameError == std::errc::file_exists ? Outcome::NameTaken : Outcome::Unreadable;
        why = renameError == std::errc::file_exists ? "its finished name " + result.finished + " is taken"
                                                    : "it cannot be renamed: " + renameError.message();
        return result;
    }
    result.outcome = Outcome::Recovered;
    return result;
}

} // namespace

bool isRecordingName(std::string_view name)
{
    if (name.size() != 17 || name.compare(12, 5, " .wav") != 0)
        return false;
    return std::all_of(name.begin(), name.begin() + 12, [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<RecoveredLog> RecoverCutLogsIn(const fs::path& folder, const std::string& shownFolder)
{
    std::vector<std::string> names;
    // Every kind of entry: one that is not a file is said to be left as it is.
    drives::visitFolder(folder, [&](std::string_view name, bool) {
        if (isRecordingName(name))
            names.emplace_back(name);
        return true;
    });
    std::sort(names.begin(), names.end());

    std::vector<RecoveredLog> results;
    for (const std::string& name : names) {
        std::string why;
        RecoveredLog result = recoverOne(folder, name, why);
        const std::string shown = shownFolder + "\\" + name;
        if (result.outcome == Outcome::Recovered)
            debug::write("RecoverCutLogs: " + shown + " finished as " + result.finished + " (" +
                             std::to_string(result.dataBytes) + " bytes of audio)\n",
                         debug::Priority::Warning);
        else if (result.outcome == Outcome::Removed)
            debug::write("RecoverCutLogs: " + shown + " is removed: " + why + "\n", debug::Priority::Warning);
        else
            debug::write("RecoverCutLogs: " + shown + " is left as it is: " + why + "\n", debug::Priority::Warning);
        results.push_back(std::move(result));
    }
    return results;
}

std::vector<RecoveredLog> RecoverCutLogs(drives::DriveService& drives, const std::vector<std::string>& goodDrives)
{
    std::vector<RecoveredLog> results;
    std::set<fs::path> done; // a drive selected twice is looked at once
    for (const std::string& drive : goodDrives) {
        const std::string folder = std::string(ascii::trim(drive, " ")) + core::kLogFolder;
        const std::optional<fs::path> native = drives.nativePath(folder);
        if (!native || !done.insert(*native).second)
            continue;
        std::vector<RecoveredLog> found = RecoverCutLogsIn(*native, folder);
        for (RecoveredLog& log : found) {
            log.drive = std::string(ascii::trim(drive, " "));
            log.folder = *native;
        }
        results.insert(results.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    return results;
}

void RecoverCutLogs(LoggerContext& ctx)
{
    const std::vector<RecoveredLog> results = RecoverCutLogs(ctx.drives, ctx.state.goodDrives);
    if (!ctx.archive)
        return;
    for (const RecoveredLog& log : results)
        if (log.outcome == RecoveredLog::Outcome::Recovered)
            core::runStep("RecoverCutLogs",
                          [&] { ctx.archive->logRecovered(log.drive, (log.folder / log.finished).string()); });
}

} // namespace logger
