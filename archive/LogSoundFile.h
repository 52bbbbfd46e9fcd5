#pragma once
// A log opened by libsndfile over a descriptor and a read-ahead of our own, for
// the readers that go through a log once (its header for a row, its audio for
// a clip): libsndfile reads as it reads a file, but its many small header
// reads and seeks meet memory instead of the kernel.
//
// What must hold:
// - The header, format, frames and audio are exactly what sf_open of the path
//   gives: libsndfile parses and reads them; only its I/O goes through here.
//   A path that cannot be opened is left to sf_open, so that a missing or
//   unreadable file is said in libsndfile's own words.
// - Seeks cost no system call: the position is ours, and a read is a pread at
//   it. A read of at least kReadAheadBytes goes straight into the caller's
//   memory (a clip's audio into the reader's buffer); a smaller one is taken
//   from one pread ahead: the first of kHeaderBytes (more than the header of
//   a log the logger writes), the others of kReadAheadBytes (libsndfile's own
//   blocks of a log it decodes).
// - The file's length is taken once, when it is opened: a log is finished
//   when it is read, and one cut shorter since shows as a read that ends
//   early, as libsndfile's own would.
//
// One object is used by one thread at a time; libsndfile keeps a pointer to
// it, so it neither copies nor moves.

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>

namespace archive {

class LogSoundFile {
public:
    static constexpr std::int64_t kHeaderBytes = 4 * 1024;
    static constexpr std::int64_t kReadAheadBytes = 64 * 1024;

    // Opens `nativePath` for reading. handle() is null when libsndfile cannot
    // read it; error() then says why (sf_strerror's words).
    explicit LogSoundFile(const std::string& nativePath);
    ~LogSoundFile();
    LogSoundFile(const LogSoundFile&) = delete;
    LogSoundFile& operator=(const LogSoundFile&) = delete;

    SNDFILE* handle() const { return handle_; }
    const SF_INFO& info() const { return info_; }
    const std::string& error() const { return error_; }

private:
    struct Reader;

    std::unique_ptr<Reader> reader_;
    SNDFILE* handle_ = nullptr;
    SF_INFO info_{};
    std::string error_;
};

} // namespace archive
