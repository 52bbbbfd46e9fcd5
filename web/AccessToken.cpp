#include "web/AccessToken.h"

#include "platform/settings/IniSettingsStore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace web {

namespace {

std::string errnoText() { return std::strerror(errno); }

bool isLowerHex(std::string_view text)
{
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// Makes the folder, and those above it that are missing, 0700; an existing
// one is left as it is.
bool makeFolder(const std::string& folder, std::string& error)
{
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/')
            continue;
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "the folder " + part + " cannot be made: " + errnoText();
            return false;
        }
    }
    return true;
}

TokenReading refuse(const std::string& path, const std::string& why)
{
    TokenReading reading;
    reading.error = "the access token " + path + " " + why;
    return reading;
}

TokenReading readToken(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return refuse(path, "cannot be read: " + errnoText());
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return refuse(path, "is not a file");
    }
    if ((info.st_mode & 0066) != 0) {
        ::close(fd);
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(info.st_mode & 07777));
        return refuse(path, std::string("may be read or written by others (mode ") + mode
                                + "); it is not used: make a new one (delete it) or chmod 600 it");
    }
    char bytes[kTokenLength + 2];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::read(fd, bytes + got, sizeof bytes - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    ::close(fd);
    std::string_view text(bytes, got);
    if (text.size() == kTokenLength + 1 && text.back() == '\n')
        text.remove_suffix(1);
    if (text.size() != kTokenLength || !isLowerHex(text))
        return refuse(path, "does not hold a token (64 lowercase hexadecimal characters); it is not used: "
                            "delete it to make a new one");
    TokenReading reading;
    reading.ok = true;
    reading.token = std::string(text);
    return reading;
}

// Writes a new token beside `path` and links it into place, so that the file
// is never seen half written; false with `error` when it cannot.
bool makeToken(const std::string& path, std::string& error)
{
    unsigned char random[kTokenLength / 2];
    std::size_t got = 0;
    while (got < sizeof random) {
        const ssize_t n = ::getrandom(random + got, sizeof random - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = "no random bytes for a new access token: " + errnoText();
            return false;
        }
        got += std::size_t(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (const unsigned char byte : random) {
        token += digits[byte >> 4];
        token += digits[byte & 15];
    }
    const std::string made = path + ".new-" + std::to_string(::getpid());
    const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "the access token " + path + " cannot be made: " + errnoText();
        return false;
    }
    const bool written = ::write(fd, token.data(), token.size()) == ssize_t(token.size()) && ::fsync(fd) == 0;
    ::close(fd);
    const bool linked = written && (::link(made.c_str(), path.c_str()) == 0 || errno == EEXIST);
    if (!linked)
        error = "the access token " + path + " cannot be made: " + errnoText();
    ::unlink(made.c_str());
    return linked;
}

} // namespace

std::string tokenPath()
{
    return settings::configHome() + "/veldoran/web-token";
}

TokenReading loadOrMakeToken(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT)
            return refuse(path, "cannot be read: " + errnoText());
        std::string error;
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0 && !makeFolder(path.substr(0, slash), error))
            return refuse(path, "cannot be made: " + error);
        if (!makeToken(path, error)) {
            TokenReading reading;
            reading.error = error;
            return reading;
        }
    }
    return readToken(path);
}

bool isToken(std::string_view given, std::string_view token)
{
    // The length is no secret (the file says 64); the bytes are compared in
    // full whatever they hold.
    if (given.size() != token.size() || token.empty())
        return false;
    // Every byte is looked at, and the differences gathered without a branch
    // on them; volatile keeps the compiler from ending the loop early.
    volatile unsigned char difference = 0;
    for (std::size_t i = 0; i < token.size(); ++i)
        difference = difference | (static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(token[i]));
    return difference == 0;
}

} // namespace web
