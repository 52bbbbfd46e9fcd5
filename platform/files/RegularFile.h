#pragma once
// Reading a file the program keeps (its settings, its drive map, its class
// registry) whole, and only when it is an ordinary file.
//
// Anyone who can write the folder can put a FIFO, a device or a socket at such
// a name. A plain open of a FIFO waits for a writer for ever, and a device
// may answer with anything, so the file is opened without blocking and used
// only when the opened file is a regular one; anything else counts as
// unreadable. The check is made on what was opened (fstat), not on the name,
// so nothing can be swapped in between.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace files {

struct ReadResult {
    std::optional<std::string> contents; // the whole file; empty when it failed
    // errno of the failure: ENOENT for a missing file, EINVAL for something
    // that is not a regular file, EFBIG for one larger than the limit.
    int error = 0;

    bool ok() const { return contents.has_value(); }
    bool missing() const { return error == ENOENT; }
    // "not a regular file", "file too large" or the errno text.
    std::string describe() const { return describeError(error); }
    static std::string describeError(int error);
};

ReadResult readRegularFile(const std::string& path, std::size_t limit = SIZE_MAX);
// The same for a file opened with openRegularFile, read from its offset to its
// end, for a caller that checks the opened file before it uses what it holds.
// The descriptor stays open.
ReadResult readOpenFile(int fd, std::size_t limit = SIZE_MAX);

// Opens `path` as open(2) would with `flags` (O_NONBLOCK is added), and
// keeps the descriptor only when it refers to a regular file; -1 otherwise,
// with errno EINVAL for something that is not a regular file. For lock files,
// which are opened for writing and created when missing.
int openRegularFile(const std::string& path, int flags, unsigned mode = 0);

} // namespace files
