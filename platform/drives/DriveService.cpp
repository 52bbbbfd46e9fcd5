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
#include <system_error>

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

bool isOrdinaryFile(const fs::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
    fs::create_directories(*folder, ec);
    return !ec && fs::is_directory(*folder, ec);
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
