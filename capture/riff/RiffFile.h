#pragma once
// CRiffFile: one RIFF file, written (or read) through buffered RIFF I/O.
//
// The capture control drives it through exactly one sequence per log: Open,
// CreateChunk("fmt "), Write(16 bytes), Ascend, CreateChunk("data"), any number
// of Write, Ascend, Close. Reading (Open read-only, FindChunk, Read) is offered
// for completeness; nothing in the program uses it.
//
// Crash safety: while a file is being written, the RIFF size and the size of the
// open sub-chunk are kept in step with the bytes that have reached the file: each
// time a write sends one or more loads of the I/O buffer out (at most once per
// Write call) both size fields are rewritten to match, so a file cut off by a
// crash or power loss still reads, with exactly the audio it holds. Flush does the
// same for a partial load; SyncToDisk asks the kernel to put it all on the disk.
// Close writes the final sizes (and the pad byte after odd data) as usual.
//
// A full disk: a Write (or Flush) that cannot send its load out fails, and the
// file keeps only what went out whole before it (nothing of the failed load is
// left behind); the sizes keep covering exactly that. If the last load cannot
// go out at Close, the sizes are set to what the file holds.

#include "platform/riffio/BufferedRiffIo.h"

#include <cstdint>
#include <memory>
#include <string>

class CRiffFile {
public:
    enum OpenMode : std::uint32_t {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareExclusive = 0x0010, // no other writer or reader that honours locks
        shareDenyWrite = 0x0020,
        shareDenyNone = 0x0040,
        modeCreate = 0x1000, // create, truncating an existing file
        modeNoTruncate = 0x2000,
    };

    CRiffFile();
    ~CRiffFile(); // releases the I/O buffer (written out) and closes the file; no ascent
    CRiffFile(const CRiffFile&) = delete;
    CRiffFile& operator=(const CRiffFile&) = delete;

    static const char* className() { return "CRiffFile"; }

    // The mode of a file a writer creates or empties (modeCreate without
    // modeNoTruncate), whatever the umask: the owner reads and writes it, the
    // owner's group reads it, others nothing. An empty file a reader creates
    // is at most that; other opens keep the file's mode.
    static constexpr unsigned kFileMode = 0640;

    // TRUE (non-zero) when open and positioned inside the RIFF chunk of `formType`.
    // Only regular files are opened, and a writer refuses a symbolic link at the
    // path (it is never followed, not even to create its target). A writer
    // (unless shareDenyNone) takes an exclusive flock and a reader a shared one
    // (exclusive with shareExclusive), failing when another holds a conflicting
    // lock; a writer truncates an existing file only once it holds the lock.
    // Read-write access is refused before the file is touched. Fails on a
    // writer that is already open.
    int Open(const std::string& path, std::uint32_t mode, riffio::FOURCC formType);
    int CreateChunk(riffio::FOURCC id, std::uint32_t size);
    std::int32_t Write(const void* bytes, std::int32_t count);
    // Out of the sub-chunk last created or found; an error, with nothing moved,
    // when none is entered.
    riffio::MMRESULT Ascend();
    // TRUE when everything written reached the file.
    int Close();

    std::uint32_t FindChunk(riffio::FOURCC id);
    std::int32_t Read(void* buffer, std::int32_t count);
    int Flush();
    // Sends what is buffered to the file and buffers `bytes` at a time from
    // then on; TRUE when it did. A writer that calls Flush at a steady pace
    // sizes its buffer past what it writes in between, so that the file is
    // written once per Flush.
    int SetBuffer(std::uint32_t bytes);

    // fdatasync of the file; TRUE on success (and when no file is open for writing).
    int SyncToDisk();
    bool IsOpen() const { return io_ != nullptr; }
    // Why the last write or sync of the file failed (an errno value), also
    // after Close; 0 while none has since Open.
    int LastError() const;
    // Bytes the file holds, and bytes written that are still in the I/O buffer.
    std::uint32_t BytesInFile() const;
    std::uint32_t BytesBuffered() const;

private:
    void keepSizesCurrent();
    void matchSizesToFile();

    int fd_ = -1;
    std::unique_ptr<riffio::BufferedRiffIo> io_;
    riffio::ChunkInfo riffChunk_;
    riffio::ChunkInfo subChunk_;
    bool writing_ = false;
    bool subChunkOpen_ = false; // subChunk_ created or found, not yet ascended
    int closedError_ = 0;       // LastError() of the file last closed
};
