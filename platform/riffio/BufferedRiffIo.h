#pragma once
// Buffered RIFF file I/O over an already open file descriptor.
//
// The writer's stand-in for the platform's multimedia file I/O: bytes collect in
// an I/O buffer (8192 bytes unless setBuffer says otherwise) and reach the file
// one buffer load at a time;
// chunks are created, descended into and ascended out of with ChunkInfo records.
// One object, one thread: nothing here is locked.
//
// Contract:
//   - The descriptor is the caller's: close() and the destructor write out the
//     buffer but never close it.
//   - Positions are 32-bit, as RIFF sizes are; a write that would take the file
//     past 4 GiB fails with -1.
//   - ascend() of a chunk made by createChunk() rewrites its size field when the
//     bytes written since its header differ from the size it was created with,
//     adds one zero pad byte after odd data, and leaves the position after the
//     chunk. chunk.size is taken to be what the field holds, so whoever patches
//     the field (the load hook) must update it. The field is rewritten in place
//     (in the buffer, or through it), so an ascent sends no partial load out.
//   - A write() that fails returns -1 with the position and the buffer as they
//     were; whatever part of it reached the file beyond the file's length before
//     it is cut off again (as on a full disk), so the file holds only whole
//     writes. lastError() says why it failed.
//   - A write() that fills the buffer sends the load out together with every
//     further whole load of the caller's bytes in one system call, straight from
//     the caller's memory; only the tail that starts the next load is copied.
//   - The load hook, when set, runs at the end of each write(), flush() or
//     setBuffer() when bytes have gone out to the file since it last ran (once
//     per call, however many loads went out, including loads sent by
//     createChunk or ascend). By
//     then the buffer holds only bytes at or after bytesOnDisk() of an appending
//     writer, so the hook can patch sizes on disk through writeThrough() to
//     match what has reached the file.
//   - The buffer is always allocated (MMIO_ALLOCBUF or not).

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace riffio {

using MMRESULT = std::uint32_t;
using FOURCC = std::uint32_t;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMIOERR_CANNOTOPEN = 257;
constexpr MMRESULT MMIOERR_CANNOTREAD = 259;
constexpr MMRESULT MMIOERR_CANNOTWRITE = 260;
constexpr MMRESULT MMIOERR_CANNOTSEEK = 261;
constexpr MMRESULT MMIOERR_CANNOTEXPAND = 262;
constexpr MMRESULT MMIOERR_CHUNKNOTFOUND = 263;

// Open flags, as the RIFF writer passes them.
constexpr std::uint32_t MMIO_READ = 0x00000000;
constexpr std::uint32_t MMIO_WRITE = 0x00000001;
constexpr std::uint32_t MMIO_READWRITE = 0x00000002;
constexpr std::uint32_t MMIO_CREATE = 0x00001000;
constexpr std::uint32_t MMIO_ALLOCBUF = 0x00010000;
// createChunk / descend flags.
constexpr std::uint32_t MMIO_FINDCHUNK = 0x0010;
constexpr std::uint32_t MMIO_FINDRIFF = 0x0020;
constexpr std::uint32_t MMIO_FINDLIST = 0x0040;
constexpr std::uint32_t MMIO_CREATERIFF = 0x0020;
constexpr std::uint32_t MMIO_CREATELIST = 0x0040;
// ChunkInfo::flags: the chunk was created by this writer and its size may need fixing.
constexpr std::uint32_t MMIO_DIRTY = 0x10000000;

constexpr std::size_t kDefaultBufferSize = 8192;

constexpr FOURCC fourcc(char a, char b, char c, char d)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}

struct ChunkInfo {
    FOURCC id = 0;
    std::uint32_t size = 0;
    FOURCC formType = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t flags = 0;
};

class BufferedRiffIo {
public:
    // Opens buffered I/O over `fd` (flags: MMIO_READ or MMIO_WRITE, with
    // MMIO_ALLOCBUF and MMIO_CREATE as given by the caller; MMIO_READWRITE is
    // accepted too). The position starts where the descriptor is. Returns null
    // and sets *error (MMIOERR_CANNOTOPEN) when the flags are not usable, `fd` is
    // not open or not open for that access, or (MMIOERR_CANNOTSEEK) it cannot seek.
    static std::unique_ptr<BufferedRiffIo> open(int fd, std::uint32_t flags, MMRESULT* error = nullptr);
    ~BufferedRiffIo();

    BufferedRiffIo(const BufferedRiffIo&) = delete;
    BufferedRiffIo& operator=(const BufferedRiffIo&) = delete;

    // Bytes written (all of them) or -1 on error (nothing more is buffered).
    std::int32_t write(const void* data, std::int32_t count);
    // Bytes read, 0 at the end of the file, -1 on error.
    std::int32_t read(void* data, std::int32_t count);
    // lseek semantics (SEEK_SET, SEEK_CUR, SEEK_END); the new position or -1.
    std::int64_t seek(std::int64_t offset, int origin);
    std::uint32_t position() const;

    MMRESULT flush();
    // Writes out what the buffer holds and uses a buffer of `bytes` from then
    // on, so that loads of that size reach the file; false (the buffer as it
    // was) when the buffer cannot be written out, `bytes` is 0 or no memory is
    // left for it. A writer that flushes at a steady pace sizes its buffer past
    // what it writes in between, and the file is written once per flush.
    bool setBuffer(std::size_t bytes);
    MMRESULT createChunk(ChunkInfo& chunk, std::uint32_t flags);
    MMRESULT descend(ChunkInfo& chunk, const ChunkInfo* parent, std::uint32_t flags);
    MMRESULT ascend(ChunkInfo& chunk);
    // Writes out the buffer; the descriptor stays open. The object is done after.
    MMRESULT close();

    // The file's length as far as this object knows it: its length at open,
    // grown by every byte this object has sent out; the buffer is not counted.
    std::uint32_t bytesOnDisk() const;
    // Writes directly into the file at `offset`, bypassing the buffer; bytes that
    // fall inside the buffered region are changed in the buffer instead, so it
    // cannot put old bytes back later. The position does not move. False on a
    // short or failed write.
    bool writeThrough(std::uint32_t offset, const void* data, std::uint32_t count);
    struct Patch {
        std::uint32_t offset;
        const void* data;
        std::uint32_t count;
    };
    // Several writeThrough()s; when they all fall inside the first kHeadMirror
    // bytes of the file and this object wrote every byte from the first patch to
    // the end of the last, they go out as one write of that span, which is how a
    // writer keeps two header sizes current for the cost of one system call.
    bool writeThrough(const Patch* patches, std::size_t count);
    static constexpr std::uint32_t kHeadMirror = 64;
    // fdatasync of the descriptor; false on failure.
    bool syncToDisk();
    // errno of the last write (or sync) of the file that failed; 0 while none has.
    int lastError() const;
    void setLoadHook(std::function<void()> hook);

private:
    BufferedRiffIo(int fd, std::uint32_t flags, std::uint32_t start);
    struct State;
    std::unique_ptr<State> s_;
};

} // namespace riffio
