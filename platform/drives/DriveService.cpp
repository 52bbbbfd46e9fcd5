// Drive paths and the file services on them, common to every drive service.
//
// A drive path is a letter, a colon and, when anything follows, a separator:
// "C:", "C:\", "c:/Veldoran Log Data\x.wav". "C:name" (relative to a current
// folder of the drive, which this system does not have) is refused. Empty
// components ("C:\\a", "C:\a\") are passed over. Every service translates
// with nativePath() and reports a failure as its result, never by throwing.

#include "platform/drives/DriveService.h"
#include "platform/drives/RenameNoReplace.h"

#include "platform/ascii/AsciiText.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace drives {
namespace {

namespace fs = std::filesystem;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool endsWithIgnoringCase(std::string_view name, std::string_view suffix)
{
    return name.size() >= suffix.size() && ascii::equalNoCase(name.substr(name.size() - suffix.size()), suffix);
}

// The status of an ordinary file (not a folder, not a link); nullopt for
// anything else or nothing.
std::optional<struct stat> ordinaryFileStatus(const fs::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return st;
}

bool isOrdinaryFile(const fs::path& path)
{
    return ordinaryFileStatus(path).has_value();
}

} // namespace

std::optional<DrivePath> parseDrivePath(const std::string& path)
{
    const char letter = path.empty() ? '\0' : path[0];
    const bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
    if (path.size() < 2 || path[1] != ':' || !isLetter)
        return std::nullopt;
    if (path.size() > 2 && !isSeparator(path[2]))
        return std::nullopt;
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    DrivePath parsed;
    parsed.letter = ascii::upper(letter);
    std::size_t start = 2;
    while (start < path.size()) {
        std::size_t end = start;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        std::string component = path.substr(start, end - start);
        if (component == "." || component == "..")
            return std::nullopt;
        if (!component.empty())
            parsed.components.push_back(std::move(component));
        start = end + 1;
    }
    return parsed;
}

bool carriesFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("\\/\0", 3)) == std::string_view::npos;
}

bool DriveService::createFolder(const std::string& drivePath)
{
    const auto parsed = parseDrivePath(drivePath);
    const auto folder = nativePath(drivePath);
    if (!parsed || !folder)
        return false;
    // Only inside a drive that is there: never make up the folder of a drive
    // that is missing (an unplugged disk, an unmounted share).
    const auto root = nativePath(std::string{parsed->letter, ':'});
    std::error_code ec;
    if (!root || !fs::is_directory(*root, ec))
        return false;
    // Each folder made here, on the way included, is kFolderMode whatever the
    // umask; a folder that is there already keeps its mode.
    std::vector<fs::path> missing; // the deepest first
    struct stat st {};
    for (fs::path at = *folder; !at.empty() && ::lstat(at.c_str(), &st) != 0 && errno == ENOENT;
         at = at.parent_path()) {
        if (at == at.parent_path())
            return false;
        missing.push_back(at);
    }
    for (auto made = missing.rbegin(); made != missing.rend(); ++made) {
        if (::mkdir(made->c_str(), kFolderMode) == 0) {
            if (::chmod(made->c_str(), kFolderMode) != 0)
                return false;
        } else if (errno != EEXIST) {
            return false;
        }
    }
    return fs::is_directory(*folder, ec);
}

std::vector<std::string> DriveService::listFiles(const std::string& folder, const std::string& suffix,
                                                 std::size_t limit)
{
    std::vector<std::string> names;
    if (limit == 0)
        return names;
    visitFiles(folder, suffix, [&](std::string_view name) {
        names.emplace_back(name);
        return names.size() < limit;
    });
    return names;
}

void DriveService::visitFiles(const std::string& folder, const std::string& suffix,
                              const std::function<bool(std::string_view name)>& visit)
{
    const auto native = nativePath(folder);
    if (!native)
        return;
    // Ordinary files only: not folders, and not links, which the logger would
    // otherwise rename or delete in place of what they point to.
    visitFolder(*native, [&](std::string_view name, bool ordinaryFile) {
        return !ordinaryFile || !endsWithIgnoringCase(name, suffix) || visit(name);
    });
}

void visitFolder(const std::filesystem::path& folder,
                 const std::function<bool(std::string_view name, bool ordinaryFile)>& visit)
{
    // readdir rather than directory_iterator: a log folder holds a year of
    // logs, and the entry's own type spares a stat of each.
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        bool ordinaryFile = entry->d_type == DT_REG;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            ordinaryFile = ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
        }
        if (!visit(name, ordinaryFile))
            break;
    }
    ::closedir(dir);
}

namespace {

std::int64_t nanoseconds(const timespec& time) { return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec; }

timespec timespecOf(std::int64_t nanoseconds)
{
    // Floor division: a time before 1970 keeps its nanoseconds within 0..1e9-1.
    std::int64_t seconds = nanoseconds / 1'000'000'000;
    std::int64_t rest = nanoseconds % 1'000'000'000;
    if (rest < 0) {
        --seconds;
        rest += 1'000'000'000;
    }
    return {static_cast<time_t>(seconds), static_cast<long>(rest)};
}

} // namespace

std::optional<std::int64_t> DriveService::modifiedTime(const std::string& drivePath)
{
    const auto native = nativePath(drivePath);
    const auto st = native ? ordinaryFileStatus(*native) : std::nullopt;
    if (!st)
        return std::nullopt;
    return nanoseconds(st->st_mtim);
}

bool DriveService::setModifiedTime(const std::string& drivePath, std::int64_t modified)
{
    const auto native = nativePath(drivePath);
    const auto st = native ? ordinaryFileStatus(*native) : std::nullopt;
    if (!st)
        return false;
    // The access time is set too, to what it is: a modification time set
    // alone is reported to folder watches as a write, which they do not
    // follow; both set are a change of attributes (FolderWatch).
    const timespec times[2] = {st->st_atim, timespecOf(modified)};
    return ::utimensat(AT_FDCWD, native->c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

void DriveService::visitFileTimes(const std::string& folder, const std::string& suffix,
                                  const std::function<bool(std::string_view name, std::int64_t modified)>& visit)
{
    const auto native = nativePath(folder);
    if (!native)
        return;
    // Each time is looked up relative to the open folder: a year of logs is
    // half a million names, and a path resolved from the root for each would
    // cost more than the listing.
    const int dir = ::open(native->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    // The names first, each followed by its NUL, in one buffer; then their
    // times, by several threads at once for a big folder: the look-ups are
    // system calls that one thread would wait on in turn, at several times the
    // cost of the listing.
    std::string names;
    std::vector<std::size_t> starts;
    visitFolder(*native, [&](std::string_view name, bool ordinaryFile) {
        if (ordinaryFile && endsWithIgnoringCase(name, suffix)) {
            starts.push_back(names.size());
            names.append(name).push_back('\0');
        }
        return true;
    });
    constexpr std::int64_t kGone = INT64_MIN; // not there, or no ordinary file
    std::vector<std::int64_t> times(starts.size(), kGone);
    const auto lookUp = [&](std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k) {
            struct stat st {};
            if (::fstatat(dir, names.c_str() + starts[k], &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
                times[k] = nanoseconds(st.st_mtim);
        }
    };
    constexpr std::size_t kPerThread = 4096;
    const std::size_t threads =
        std::min<std::size_t>({std::max(1u, std::thread::hardware_concurrency()), 8, starts.size() / kPerThread + 1});
    std::vector<std::thread> helpers;
    const std::size_t share = starts.size() / threads + 1;
    // What no helper takes is this thread's: its own share, and the rest when
    // the system gives no more threads.
    std::size_t taken = std::min(starts.size(), share);
    for (std::size_t t = 1; t < threads; ++t) {
        const std::size_t last = std::min(starts.size(), (t + 1) * share);
        try {
            helpers.emplace_back(lookUp, taken, last);
        } catch (const std::system_error&) {
            break;
        }
        taken = last;
    }
    lookUp(0, std::min(starts.size(), share));
    lookUp(taken, starts.size());
    for (std::thread& helper : helpers)
        helper.join();
    ::close(dir);
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::size_t end = k + 1 < starts.size() ? starts[k + 1] - 1 : names.size() - 1;
        if (times[k] != kGone && !visit(std::string_view(names).substr(starts[k], end - starts[k]), times[k]))
            break;
    }
}

bool DriveService::deleteFile(const std::string& drivePath)
{
    const auto native = nativePath(drivePath);
    return native && isOrdinaryFile(*native) && ::unlink(native->c_str()) == 0;
}

bool DriveService::renameFile(const std::string& from, const std::string& to)
{
    const auto source = nativePath(from);
    const auto target = nativePath(to);
    std::error_code error;
    return source && target && renameNoReplace(*source, *target, error);
}

bool DriveService::fileExists(const std::string& drivePath)
{
    const auto native = nativePath(drivePath);
    return native && isOrdinaryFile(*native);
}

std::optional<std::uint64_t> DriveService::volumeSerialNumber(const std::string& root)
{
    const auto parsed = parseDrivePath(root);
    const auto folder = parsed ? nativePath(std::string(1, parsed->letter) + ":") : std::nullopt;
    struct stat st {};
    if (!folder || ::stat(folder->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_dev);
}

std::optional<DriveService::Footprint> DriveService::footprint(const std::string& drivePath)
{
    const auto native = nativePath(drivePath);
    struct stat st {};
    if (!native || ::stat(native->c_str(), &st) != 0)
        return std::nullopt;
    Footprint f;
    f.volume = static_cast<std::uint64_t>(st.st_dev);
    // st_blocks counts 512-byte units whatever the file system's block size.
    if (S_ISREG(st.st_mode) && st.st_nlink <= 1)
        f.bytes = static_cast<std::uint64_t>(st.st_blocks) * 512;
    return f;
}

} // namespace drives
