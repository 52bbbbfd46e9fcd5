#include "platform/automation/FileTrust.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace automation {
namespace {

std::string modeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// What is wrong with an entry of `st` (a file, or a folder when `folder`),
// as "<subject> ..."; empty when nothing is.
std::string problemOf(const struct stat& st, const std::string& subject, bool folder)
{
    const uid_t user = ::geteuid();
    if (st.st_uid != user && st.st_uid != 0)
        return subject + " belongs to user " + std::to_string(st.st_uid) + ", neither this user (" +
               std::to_string(user) + ") nor root";
    // In a sticky folder only an entry's owner renames or removes it (see the header).
    if (folder && (st.st_mode & S_ISVTX))
        return {};
    if (st.st_mode & S_IWOTH)
        return subject + " can be written by others (mode " + modeText(st.st_mode) + ")";
    if (st.st_mode & S_IWGRP)
        return subject + " can be written by its group (mode " + modeText(st.st_mode) + ")";
    return {};
}

std::string parentOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The path of the file open as `fd`, links resolved: what the kernel names it
// by, else what the name it was opened by resolves to now.
std::string resolvedPath(int fd, const std::string& path)
{
    char buffer[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    if (length > 0 && buffer[0] == '/')
        return std::string(buffer, static_cast<std::size_t>(length));
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string out(resolved);
    std::free(resolved);
    return out;
}

} // namespace

std::string checkFolders(const std::string& folder)
{
    char* resolved = ::realpath(folder.c_str(), nullptr);
    if (!resolved)
        return "its folder " + folder + " cannot be looked at: " + std::strerror(errno);
    std::string at(resolved);
    std::free(resolved);
    for (;;) {
        struct stat st {};
        // lstat: a link here means the path changed since it was resolved.
        if (::lstat(at.c_str(), &st) != 0)
            return "its folder " + at + " cannot be looked at: " + std::strerror(errno);
        if (!S_ISDIR(st.st_mode))
            return "its folder " + at + " is no folder";
        if (std::string problem = problemOf(st, "its folder " + at, true); !problem.empty())
            return problem;
        if (at == "/")
            return {};
        at = parentOf(at);
    }
}

FileTrust checkOpenFile(int fd, const std::string& path)
{
    FileTrust trust;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        trust.problem = std::string("it cannot be looked at: ") + std::strerror(errno);
        return trust;
    }
    if (trust.problem = problemOf(st, "it", false); !trust.problem.empty())
        return trust;
    const std::string real = resolvedPath(fd, path);
    // The name must still lead to the file that was opened: a file removed or
    // moved since has no folders to check.
    struct stat named {};
    if (real.empty() || ::stat(real.c_str(), &named) != 0 || named.st_dev != st.st_dev || named.st_ino != st.st_ino) {
        trust.problem = "its folder cannot be told (it was moved or removed while it was opened)";
        return trust;
    }
    trust.problem = checkFolders(parentOf(real));
    if (trust.trusted())
        trust.realPath = real;
    return trust;
}

} // namespace automation
