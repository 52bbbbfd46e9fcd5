/*
 * Yields the web server's access token, creating its file first when nothing exists at the path.
 * loadOrMakeToken looks at the path and its folder, has makeToken write a file if needed, and ends
 * in readToken, so a token just made passes the same checks as an old one. A refusal travels back
 * as a TokenReading whose ok stays false and whose error is one line. isToken stands apart: it
 * compares what a request gave with a token already loaded.
 */
#include "web/AccessToken.h"

#include "platform/ascii/AsciiText.h"
#include "platform/files/AtomicFile.h"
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

// Call it straight after the call that failed: a close or another library call in between may
// overwrite errno.
std::string errnoText() { return std::strerror(errno); }

// An empty text passes, so readToken checks the length as well.
bool isLowerHex(std::string_view text)
{
    for (const char c : text)
        if (ascii::hexValue(c) < 0 || ascii::lower(c) != c)
            return false;
    return true;
}

std::string modeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

TokenReading refuse(const std::string& path, const std::string& why)
{
    TokenReading reading;
    reading.error = "the access token " + path + " " + why;
    return reading;
}

TokenReading readToken(const std::string& path)
{
    // O_NOFOLLOW refuses a link put here after loadOrMakeToken's lstat, and O_NONBLOCK keeps the
    // open of a FIFO from waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return refuse(path, "cannot be read: " + errnoText());
    struct stat info {};
    // The checks ask the open descriptor, not the path, so they hold for the very file that is
    // read below even if the path is renamed meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return refuse(path, "is not a file");
    }
    if (info.st_uid != ::geteuid()) {
        ::close(fd);
        return refuse(path, "belongs to another user (uid " + std::to_string(info.st_uid)
                                + "); it is not used: its owner may have read or changed it");
    }
    // Read and write bits of group and others; execute bits do not count. Mode 0600 passes, 0640
    // and 0604 are refused.
    if ((info.st_mode & 0066) != 0) {
        ::close(fd);
        return refuse(path, "may be read or written by others (mode " + modeText(info.st_mode)
                                + "); it is not used: make a new one (delete it) or chmod 600 it");
    }
    // One byte for a line end and one to expose a longer file: 66 bytes read can never pass as a
    // token.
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
    // Just one line end is dropped, at 65 bytes; a token followed by "\r\n" makes 66 and is
    // refused.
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

// Why the token's folder cannot keep a secret, or "": a folder that others
// may write lets them put a token of theirs in place of ours (or take it
// away and watch a new one be made).
std::string unsafeFolder(const std::string& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return "cannot be made safely: its folder " + folder + " cannot be read: " + errnoText();
    if (info.st_uid != ::geteuid())
        return "is not used: its folder " + folder + " belongs to another user (uid " + std::to_string(info.st_uid)
               + ")";
    // Only writing matters here, as it allows files to be replaced: 0755 passes, 0775 is refused.
    if ((info.st_mode & 0022) != 0)
        return "is not used: its folder " + folder + " may be written by others (mode " + modeText(info.st_mode)
               + "): chmod 700 it";
    return "";
}

// Makes a new token at `path`; a token another start made at the same time
// is as good. False with `error` when it cannot.
bool makeToken(const std::string& path, std::string& error)
{
    unsigned char random[kTokenLength / 2];
    std::size_t got = 0;
    while (got < sizeof random) {
        // getrandom may be interrupted or give fewer bytes than asked, hence the loop.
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
    // EEXIST counts as success because readToken then reads, and checks, the file that the other
    // start made.
    const files::ReplaceResult made = files::createFile(path, token, 0600);
    if (made.ok() || made.error == EEXIST)
        return true;
    error = "the access token " + path + " cannot be made: " + made.describe();
    return false;
}

} // namespace

std::string tokenPath()
{
    return settings::configHome() + "/veldoran/web-token";
}

TokenReading loadOrMakeToken(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // "token" gives ".", "/token" gives "/" (the cut would leave an empty name), "/a/token" gives
    // "/a".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat info {};
    // lstat sees the link itself; with stat, a link to nothing would look like a missing token.
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT)
            return refuse(path, "cannot be read: " + errnoText());
        std::string failedAt;
        if (const int error = files::makeFolders(folder, 0700, &failedAt); error != 0)
            return refuse(path, "cannot be made: the folder " + failedAt + " cannot be made: " + std::strerror(error));
        // Judged after makeFolders, since the folder must exist, and before makeToken, so that no
        // token is written into a folder that is refused.
        if (const std::string why = unsafeFolder(folder); !why.empty())
            return refuse(path, why);
        std::string error;
        if (!makeToken(path, error)) {
            TokenReading reading;
            reading.error = error;
            return reading;
        }
    } else if (S_ISLNK(info.st_mode)) {
        return refuse(path, "is a symbolic link; it is not used: put the token file itself there (or delete the "
                            "link to make a new one)");
    } else if (const std::string why = unsafeFolder(folder); !why.empty()) {
        return refuse(path, why);
    }
    return readToken(path);
}

// An empty token matches nothing, not even an empty `given`, so a failed TokenReading lets no
// request in.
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
