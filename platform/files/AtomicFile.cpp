#include "platform/files/AtomicFile.h"

#include "platform/files/WriteAll.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {
namespace {

// A temporary name left by a process that died with this process id, or taken
// by another replacement running now, makes the next name be tried.
constexpr int kNameAttempts = 100;
std::atomic<unsigned> nextTemporary{0};

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

ReplaceResult failure(std::string step, int error)
{
    return ReplaceResult{error, std::move(step)};
}

// Writes `contents` whole to a new temporary beside `path`, flushed to
// disk, with `createMode` (then the mode of `existing`, when given);
// `temporary` names it.
ReplaceResult writeTemporary(const std::string& path, std::string_view contents, mode_t createMode,
                             const struct stat* existing, std::string& temporary)
{
    int fd = -1;
    int createError = 0;
    for (int attempt = 0; fd < 0 && attempt < kNameAttempts; ++attempt) {
        temporary = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(nextTemporary++);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
        createError = errno;
        if (fd < 0 && createError != EEXIST)
            break;
    }
    if (fd < 0)
        return failure("creating " + temporary, createError);
    if (existing)
        (void)::fchmod(fd, existing->st_mode & 07777);

    int writeError = 0;
    if (!writeAll(fd, contents.data(), contents.size()) || ::fsync(fd) != 0)
        writeError = errno;
    if (::close(fd) != 0 && writeError == 0)
        writeError = errno;
    if (writeError != 0) {
        ::unlink(temporary.c_str());
        return failure("writing " + temporary, writeError);
    }
    return {};
}

// The contents are on disk already; a folder that cannot be flushed only
// risks the new name to a crash, which leaves the old state: no failure.
void flushFolderOf(const std::string& path)
{
    if (const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
}

} // namespace

std::string ReplaceResult::describe() const
{
    return ok() ? std::string() : step + ": " + std::strerror(error);
}

ReplaceResult replaceFile(const std::string& path, std::string_view contents, mode_t newFileMode)
{
    struct stat old {};
    const bool replacing = ::stat(path.c_str(), &old) == 0;
    // A file that takes an existing file's mode is owner-only until it has it.
    const mode_t createMode = replacing ? S_IRUSR | S_IWUSR : newFileMode;
    std::string temporary;
    if (ReplaceResult written = writeTemporary(path, contents, createMode, replacing ? &old : nullptr, temporary);
        !written.ok())
        return written;
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.c_str());
        return failure("replacing the file", renameError);
    }
    flushFolderOf(path);
    return {};
}

ReplaceResult createFile(const std::string& path, std::string_view contents, mode_t mode)
{
    std::string temporary;
    if (ReplaceResult written = writeTemporary(path, contents, mode, nullptr, temporary); !written.ok())
        return written;
    const int linkError = ::link(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
    ::unlink(temporary.c_str());
    if (linkError != 0)
        return failure("creating the file", linkError);
    flushFolderOf(path);
    return {};
}

int makeFolders(const std::string& folder, mode_t mode, std::string* failedAt)
{
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/')
            continue;
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
            if (failedAt)
                *failedAt = part;
            return errno;
        }
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return 0;
    if (failedAt)
        *failedAt = folder;
    return ENOTDIR;
}

} // namespace files
