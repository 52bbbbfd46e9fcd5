#pragma once
// Inside BufferedRiffIo: its state and the buffering that the I/O operations
// (BufferedRiffIo.cpp) and the chunk operations (RiffChunks.cpp) share. Not
// part of the interface.
//
// The buffer is an image of the file region [bufOffset, bufOffset + bufUsed),
// possibly changed (dirty); the position is bufOffset + cursor. All file access
// goes through pread/pwrite at explicit offsets, so the descriptor's own offset
// matters only at open (where the position starts) and at close (where it is left).

#include "platform/riffio/BufferedRiffIo.h"

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <sys/uio.h>
#include <unistd.h>

namespace riffio::detail {

constexpr std::uint64_t kMaxFileLength = 0xFFFFFFFFull; // positions and sizes are 32-bit

inline void putLE32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::uint32_t getLE32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Writes every byte of `iov` at `offset`, resuming after short writes and
// interruptions. Returns how many bytes reached the file; `ok` tells whether all
// did, and when not, errno says why.
std::uint64_t pwriteAll(int fd, std::uint64_t offset, iovec* iov, int iovcnt, bool& ok);

} // namespace riffio::detail

namespace riffio {

using detail::kMaxFileLength;
using detail::pwriteAll;

struct BufferedRiffIo::State {
    int fd = -1;
    bool readable = false;
    bool writable = false;
    bool closed = false;
    std::vector<std::uint8_t> buf;
    std::uint64_t bufOffset = 0;
    std::size_t bufUsed = 0;
    std::size_t cursor = 0;
    bool dirty = false;
    // File length as this object knows it: the length at open, grown by every
    // byte it has sent out. The buffer is not counted.
    std::uint64_t onDisk = 0;
    // Bytes went out since the load hook last ran.
    bool loadsOut = false;
    // errno of the last write to the file that failed; 0 while none has.
    int lastError = 0;
    std::function<void()> hook;
    // The file's first bytes as this object wrote them (to the buffer or through
    // it), and which of them it wrote: what a span of header patches is made of.
    std::uint8_t head[kHeadMirror] = {};
    std::uint64_t headKnown = 0;

    std::uint64_t pos() const { return bufOffset + cursor; }

    static std::uint64_t headBits(std::uint64_t from, std::uint64_t to)
    {
        const std::uint64_t n = to - from;
        return (n >= 64 ? ~0ull : (1ull << n) - 1) << from;
    }

    void mirrorHead(std::uint64_t offset, const std::uint8_t* p, std::size_t n)
    {
        if (offset >= kHeadMirror)
            return;
        const std::uint64_t to = std::min<std::uint64_t>(offset + n, kHeadMirror);
        std::memcpy(head + offset, p, static_cast<std::size_t>(to - offset));
        headKnown |= headBits(offset, to);
    }

    // Sends `iovcnt` pieces out at `offset`, keeping onDisk in step with
    // whatever reached the file. When not all of it does (a full disk), what it
    // added beyond the file's known length is cut off again, so the file never
    // ends in part of a write that failed.
    bool send(std::uint64_t offset, iovec* iov, int iovcnt)
    {
        bool ok = false;
        std::uint64_t done = pwriteAll(fd, offset, iov, iovcnt, ok);
        if (!ok) {
            lastError = errno;
            if (offset + done > onDisk && ::ftruncate(fd, static_cast<off_t>(onDisk)) == 0)
                done = onDisk > offset ? onDisk - offset : 0;
        }
        if (done > 0) {
            onDisk = std::max(onDisk, offset + done);
            loadsOut = true;
        }
        return ok;
    }

    // Writes the buffer out and starts an empty one at the position.
    bool writeOut()
    {
        if (dirty && bufUsed > 0) {
            iovec iov{buf.data(), bufUsed};
            if (!send(bufOffset, &iov, 1))
                return false;
        }
        dirty = false;
        bufOffset += cursor;
        bufUsed = 0;
        cursor = 0;
        return true;
    }

    // The write path shared by write() and the chunk operations; no hook.
    std::int32_t put(const void* data, std::int32_t count)
    {
        if (!writable || closed || count < 0 || (count > 0 && data == nullptr))
            return -1;
        if (count == 0)
            return 0;
        if (pos() + static_cast<std::uint64_t>(count) > kMaxFileLength) {
            lastError = EFBIG;
            return -1;
        }
        const auto* p = static_cast<const std::uint8_t*>(data);
        const auto n = static_cast<std::size_t>(count);
        const std::size_t cap = buf.size();

        if (cursor + n < cap) {
            mirrorHead(pos(), p, n);
            std::memcpy(buf.data() + cursor, p, n);
            cursor += n;
            bufUsed = std::max(bufUsed, cursor);
            dirty = true;
            return count;
        }

        // At least one load goes out: the buffer's head, the caller's bytes up to
        // the end of that load, and every further whole load straight from the
        // caller, in one call. The buffer's bytes past the cursor are all
        // overwritten by the caller's, so they need not go out. The buffer is
        // not touched until this succeeded, so a failure leaves it as it was.
        const std::size_t first = cap - cursor;
        const std::size_t whole = (n - first) / cap * cap;
        iovec iov[2] = {{buf.data(), cursor}, {const_cast<std::uint8_t*>(p), first + whole}};
        if (!send(bufOffset, iov, 2))
            return -1;
        mirrorHead(pos(), p, n);
        bufOffset += cap + whole;
        const std::size_t rest = n - first - whole;
        std::memcpy(buf.data(), p + first + whole, rest);
        cursor = rest;
        bufUsed = rest;
        dirty = rest > 0;
        return count;
    }

    void runHookIfLoadsOut()
    {
        if (loadsOut && hook) {
            loadsOut = false;
            hook();
        }
    }
};

} // namespace riffio
