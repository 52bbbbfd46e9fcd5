/*
 * Moves a file to a name that must be free, trying weaker methods only where stronger ones are
 * unsupported. The helper leaves its reason in errno, and the exported function turns that into
 * the error code. Nothing may therefore change errno between the two.
 */
#include "platform/drives/RenameNoReplace.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace drives {
namespace {

bool renamed(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Other errors, EEXIST included, are final and must not reach the fallbacks.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST)
        return false;
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        // A successful lstat does not set errno, so the reason is set by hand.
        errno = EEXIST;
        return false;
    }
    if (errno != ENOENT)
        return false;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace

bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error)
{
    if (renamed(from, to)) {
        error.clear();
        return true;
    }
    error = std::error_code(errno, std::generic_category());
    return false;
}

} // namespace drives
