#pragma once
// A file-creation mask set for the process while it lives, and the one before
// put back after: for tests of the modes that the program's files and folders
// get whatever mask it is started under. The mask is the process's own, so a
// test that sets it runs nothing on other threads that makes files meanwhile.

#include <sys/stat.h>
#include <sys/types.h>

namespace testsupport {

class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : previous_(::umask(mask)) {}
    ~UmaskScope() { ::umask(previous_); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t previous_;
};

// The permission bits of what is at `path` (a link itself, not its target);
// -1 when nothing is there.
inline int permissionsOf(const char* path)
{
    struct stat st {};
    return ::lstat(path, &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

} // namespace testsupport
