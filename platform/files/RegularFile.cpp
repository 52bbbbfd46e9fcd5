/*
 * Opens a file, keeps the descriptor only if fstat shows a regular file, and reads it in blocks to
 * its end, giving either all the bytes or an errno value. readRegularFile joins the two steps and
 * closes the descriptor; readOpenFile leaves that to its caller.
 */
#include "platform/files/RegularFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

std::string ReadResult::describeError(int error)
{
    if (error == 0)
        return {};
    if (error == EINVAL)
        return "not a regular file";
    if (error == EFBIG)
        return "file too large";
    return std::strerror(error);
}

int openRegularFile(const std::string& path, int flags, unsigned mode)
{
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Set after close, which may change errno itself; a failed fstat is reported as EINVAL
        // too.
        errno = EINVAL;
        return -1;
    }
    // Reads of a regular file never block anyway; the flag only kept the open
    // from waiting, and is taken off so writers see ordinary behaviour.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

ReadResult readRegularFile(const std::string& path, std::size_t limit)
{
    const int fd = openRegularFile(path, O_RDONLY);
    if (fd < 0) {
        ReadResult result;
        result.error = errno;
        return result;
    }
    ReadResult result = readOpenFile(fd, limit);
    ::close(fd);
    return result;
}

ReadResult readOpenFile(int fd, std::size_t limit)
{
    ReadResult result;
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.error = errno;
            break;
        }
        // Contents are set only at end of file, so a failure part way gives none, while an empty
        // file gives an empty string and is still ok().
        if (n == 0) {
            result.contents = std::move(bytes);
            break;
        }
        // bytes never grows past limit, so the subtraction cannot wrap. With a limit of 10, a
        // 10-byte file passes and an 11-byte one gives EFBIG.
        if (static_cast<std::size_t>(n) > limit - bytes.size()) {
            result.error = EFBIG;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return result;
}

} // namespace files
