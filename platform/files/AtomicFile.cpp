#include "platform/files/AtomicFile.h"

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

// False with errno set when not all of `data` could be written.
bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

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
    if (replacing)
        (void)::fchmod(fd, old.st_mode & 07777);

    int writeError = 0;
    if (!writeAll(fd, contents) || ::fsync(fd) != 0)
        writeError = errno;
    if (::close(fd) != 0 && writeError == 0)
        writeError = errno;
    if (writeError != 0) {
        ::unlink(temporary.c_str());
        return failure("writing " + temporary, writeError);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.c_str());
        return failure("replacing the file", renameError);
    }
    // The contents are on disk already; a folder that cannot be flushed only
    // risks the rename to a crash, which leaves the old file: no failure.
    if (const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
    return {};
}

} // namespace files
