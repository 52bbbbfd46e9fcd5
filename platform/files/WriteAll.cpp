/*
 * Repeats write or pwrite through one shared loop until the whole block is taken; after a failure,
 * the first part of the block may already be written.
 */
#include "platform/files/WriteAll.h"

#include <unistd.h>

#include <cerrno>

namespace files {
namespace {

// One loop for both: offset < 0 writes where the descriptor stands.
bool writeFrom(int fd, const char* at, std::size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t done = offset < 0 ? ::write(fd, at, size) : ::pwrite(fd, at, size, offset);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            if (done == 0)
                errno = EIO;
            return false;
        }
        // If 4 of 10 bytes at offset 100 are taken, the next pass writes 6 at 104.
        at += done;
        size -= static_cast<std::size_t>(done);
        if (offset >= 0)
            offset += done;
    }
    return true;
}

} // namespace

bool writeAll(int fd, const void* bytes, std::size_t size)
{
    return writeFrom(fd, static_cast<const char*>(bytes), size, -1);
}

bool writeAllAt(int fd, const void* bytes, std::size_t size, off_t offset)
{
    // Passed on, a negative offset would make writeFrom use plain write and move the descriptor.
    if (offset < 0) {
        errno = EINVAL;
        return false;
    }
    return writeFrom(fd, static_cast<const char*>(bytes), size, offset);
}

} // namespace files
