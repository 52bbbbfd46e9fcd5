// Buffered RIFF I/O over a file descriptor: opening, the buffer, reading,
// writing, seeking and the writes that bypass the buffer.

#include "platform/riffio/BufferedRiffIoState.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace riffio {

namespace {

// MMIO_READ is zero and so has no bit to list. The create and allocate flags are accepted, but
// neither open() nor the constructor acts on them.
constexpr std::uint32_t kOpenFlagsKnown = MMIO_WRITE | MMIO_READWRITE | MMIO_CREATE | MMIO_ALLOCBUF;

} // namespace

// Writes all the pieces in order from offset, going on after short writes, and returns how many
// bytes went out even when it fails. The iovec array is used up on the way, so the caller cannot
// reuse it. On failure errno holds the reason, to be read before another call changes it.
std::uint64_t detail::pwriteAll(int fd, std::uint64_t offset, iovec* iov, int iovcnt, bool& ok)
{
    std::uint64_t done = 0;
    ok = true;
    while (iovcnt > 0) {
        // Empty pieces are skipped first: a call with nothing but empty pieces would return 0,
        // which is treated below as a failure.
        if (iov->iov_len == 0) {
            ++iov;
            --iovcnt;
            continue;
        }
        const ssize_t n = ::pwritev(fd, iov, iovcnt, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO; // no progress and no reason given
            ok = false;
            return done;
        }
        done += static_cast<std::uint64_t>(n);
        auto left = static_cast<std::size_t>(n);
        // Steps over the pieces that went out whole, then trims the one that was cut. For pieces
        // of 100 and 50 bytes and a result of 120, the first is passed and the second continues 20
        // bytes in with 30 left.
        while (left > 0 && left >= iov->iov_len) {
            left -= iov->iov_len;
            ++iov;
            --iovcnt;
        }
        if (left > 0) {
            iov->iov_base = static_cast<char*>(iov->iov_base) + left;
            iov->iov_len -= left;
        }
    }
    return done;
}

std::unique_ptr<BufferedRiffIo> BufferedRiffIo::open(int fd, std::uint32_t flags, MMRESULT* error)
{
    auto fail = [error](MMRESULT code) {
        if (error)
            *error = code;
        return std::unique_ptr<BufferedRiffIo>();
    };
    const std::uint32_t access = flags & (MMIO_WRITE | MMIO_READWRITE);
    // Unknown flags are refused, and so is asking for both access modes at once.
    if ((flags & ~kOpenFlagsKnown) != 0 || access == (MMIO_WRITE | MMIO_READWRITE))
        return fail(MMIOERR_CANNOTOPEN);
    // Asking for the status flags both proves that the descriptor is open and tells which access
    // it allows.
    const int fdFlags = fd < 0 ? -1 : ::fcntl(fd, F_GETFL);
    if (fdFlags < 0)
        return fail(MMIOERR_CANNOTOPEN);
    const int fdAccess = fdFlags & O_ACCMODE;
    const bool wantRead = access != MMIO_WRITE;
    const bool wantWrite = access != MMIO_READ;
    if ((wantRead && fdAccess == O_WRONLY) || (wantWrite && fdAccess == O_RDONLY))
        return fail(MMIOERR_CANNOTOPEN);
    const off_t start = ::lseek(fd, 0, SEEK_CUR);
    struct stat st {};
    if (start < 0 || ::fstat(fd, &st) != 0)
        return fail(MMIOERR_CANNOTSEEK);
    if (static_cast<std::uint64_t>(start) > kMaxFileLength)
        return fail(MMIOERR_CANNOTSEEK);

    // The constructor is private, so make_unique could not call it.
    std::unique_ptr<BufferedRiffIo> io(new BufferedRiffIo(fd, flags, static_cast<std::uint32_t>(start)));
    io->s_->onDisk = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
    if (error)
        *error = MMSYSERR_NOERROR;
    return io;
}

BufferedRiffIo::BufferedRiffIo(int fd, std::uint32_t flags, std::uint32_t start) : s_(std::make_unique<State>())
{
    const std::uint32_t access = flags & (MMIO_WRITE | MMIO_READWRITE);
    s_->fd = fd;
    s_->readable = access != MMIO_WRITE;
    s_->writable = access != MMIO_READ;
    s_->buf.resize(kDefaultBufferSize);
    s_->bufOffset = start;
}

BufferedRiffIo::~BufferedRiffIo()
{
    close();
}

// The hook runs even when put() fails, because loads may have reached the file before the failure.
std::int32_t BufferedRiffIo::write(const void* data, std::int32_t count)
{
    const std::int32_t written = s_->put(data, count);
    s_->runHookIfLoadsOut();
    return written;
}

// Each round serves what the buffer still has, and only then goes to the file. With 100 bytes
// buffered and a buffer of 8192, a read of 10000 copies 100 and asks the file for 9900 straight
// into the caller's memory. A smaller remainder refills the buffer, and the next round copies from
// it.
std::int32_t BufferedRiffIo::read(void* data, std::int32_t count)
{
    State& s = *s_;
    if (!s.readable || s.closed || count < 0 || (count > 0 && data == nullptr))
        return -1;
    auto* out = static_cast<std::uint8_t*>(data);
    auto left = static_cast<std::size_t>(count);
    std::size_t total = 0;
    while (left > 0) {
        if (s.cursor < s.bufUsed) {
            const std::size_t n = std::min(left, s.bufUsed - s.cursor);
            std::memcpy(out + total, s.buf.data() + s.cursor, n);
            s.cursor += n;
            total += n;
            left -= n;
            continue;
        }
        // Pending writes must go out before the buffer is refilled, or they would be overwritten.
        if (!s.writeOut())
            return -1;
        // Large reads go straight into the caller's memory.
        const bool direct = left >= s.buf.size();
        void* into = direct ? static_cast<void*>(out + total) : s.buf.data();
        const std::size_t want = direct ? left : s.buf.size();
        const ssize_t n = ::pread(s.fd, into, want, static_cast<off_t>(s.bufOffset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        // The end of the file ends the loop, and the caller gets the shorter count.
        if (n == 0)
            break;
        if (direct) {
            s.bufOffset += static_cast<std::uint64_t>(n);
            total += static_cast<std::size_t>(n);
            left -= static_cast<std::size_t>(n);
        } else {
            s.bufUsed = static_cast<std::size_t>(n);
        }
    }
    return static_cast<std::int32_t>(total);
}

std::int64_t BufferedRiffIo::seek(std::int64_t offset, int origin)
{
    State& s = *s_;
    if (s.closed)
        return -1;
    std::int64_t base = 0;
    switch (origin) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        base = static_cast<std::int64_t>(s.pos());
        break;
    case SEEK_END: {
        struct stat st {};
        if (::fstat(s.fd, &st) != 0)
            return -1;
        // The end is the furthest of three: the file's present size, what this object has sent
        // out, and what still waits in the buffer.
        const std::uint64_t length =
            std::max({static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0)), s.onDisk,
                      s.bufOffset + s.bufUsed});
        base = static_cast<std::int64_t>(length);
        break;
    }
    default:
        return -1;
    }
    // Only a positive offset can overflow, since base is never negative.
    if ((offset > 0 && base > INT64_MAX - offset))
        return -1;
    const std::int64_t target = base + offset;
    if (target < 0 || static_cast<std::uint64_t>(target) > kMaxFileLength)
        return -1;
    const auto to = static_cast<std::uint64_t>(target);
    // A target inside the buffer, its end included, only moves the cursor, so nothing is written.
    // With bufOffset 8192 and 100 bytes used, targets from 8192 to 8292 qualify.
    if (to >= s.bufOffset && to <= s.bufOffset + s.bufUsed) {
        s.cursor = static_cast<std::size_t>(to - s.bufOffset);
        return target;
    }
    if (!s.writeOut())
        return -1;
    s.bufOffset = to;
    return target;
}

std::uint32_t BufferedRiffIo::position() const
{
    return static_cast<std::uint32_t>(s_->pos());
}

MMRESULT BufferedRiffIo::flush()
{
    if (s_->closed)
        return MMIOERR_CANNOTWRITE;
    const bool ok = s_->writeOut();
    s_->runHookIfLoadsOut();
    return ok ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
}

// The buffer is written out first because its contents are not carried over to the new one.
bool BufferedRiffIo::setBuffer(std::size_t bytes)
{
    State& s = *s_;
    if (s.closed || bytes == 0)
        return false;
    const bool ok = s.writeOut();
    s.runHookIfLoadsOut();
    if (!ok)
        return false;
    try {
        // The new buffer is allocated before the swap, so running out of memory leaves the old one
        // in use.
        std::vector<std::uint8_t> buffer(bytes);
        s.buf.swap(buffer);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Repeated calls do nothing and report success, so a failure is seen only by the first caller, and
// not at all when the destructor is that caller. The load hook is not run here, so a writer that
// depends on it for its last sizes calls flush() first. The descriptor's offset needs setting at
// the end because pread and pwritev do not move it.
MMRESULT BufferedRiffIo::close()
{
    State& s = *s_;
    if (s.closed)
        return MMSYSERR_NOERROR;
    const bool ok = s.writeOut();
    // The descriptor is left where this object's position was.
    ::lseek(s.fd, static_cast<off_t>(s.pos()), SEEK_SET);
    // Set even after a failed write, so the destructor does not try again.
    s.closed = true;
    s.buf.clear();
    s.buf.shrink_to_fit();
    return ok ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
}

int BufferedRiffIo::lastError() const
{
    return s_->lastError;
}

std::uint32_t BufferedRiffIo::bytesOnDisk() const
{
    // Clamped because the file may already have been longer than this when it was opened.
    return static_cast<std::uint32_t>(std::min(s_->onDisk, kMaxFileLength));
}

bool BufferedRiffIo::writeThrough(std::uint32_t offset, const void* data, std::uint32_t count)
{
    State& s = *s_;
    if (!s.writable || s.closed || (count > 0 && data == nullptr))
        return false;
    if (count == 0)
        return true;
    if (static_cast<std::uint64_t>(offset) + count > kMaxFileLength)
        return false;
    const auto* p = static_cast<const std::uint8_t*>(data);
    const std::uint64_t from = offset;
    const std::uint64_t to = from + count;
    const std::uint64_t bufEnd = s.bufOffset + s.bufUsed;
    // Bytes that fall inside the buffer's image are changed there, or the buffer
    // would put the old ones back when it goes out; the rest go to the file now.
    const std::uint64_t inFrom = std::max(from, s.bufOffset);
    const std::uint64_t inTo = std::min(to, bufEnd);
    // With the buffer covering 100 to 200, a write of 130 bytes at 90 changes all 100 buffered
    // bytes and sends 90 to 100 and 200 to 220 to the file.
    if (inFrom < inTo) {
        std::memcpy(s.buf.data() + (inFrom - s.bufOffset), p + (inFrom - from), inTo - inFrom);
        s.dirty = true;
    }
    auto sendRange = [&](std::uint64_t a, std::uint64_t b) {
        if (a >= b)
            return true;
        iovec iov{const_cast<std::uint8_t*>(p + (a - from)), static_cast<std::size_t>(b - a)};
        bool ok = false;
        const std::uint64_t done = pwriteAll(s.fd, a, &iov, 1, ok);
        if (!ok)
            s.lastError = errno;
        // Bytes sent before a failure still count towards the file's length.
        if (done > 0)
            s.onDisk = std::max(s.onDisk, a + done);
        return ok;
    };
    // Without an overlap the whole range goes out in one piece. Splitting would be wrong there:
    // for a range of 0 to 10 and that same buffer, the first part would run to 100, past the
    // caller's data.
    const bool ok = inFrom >= inTo ? sendRange(from, to) : sendRange(from, inFrom) && sendRange(inTo, to);
    if (ok)
        s.mirrorHead(from, p, count);
    return ok;
}

// The first pass finds the span that covers all patches and rejects a null pointer before anything
// is written. Empty patches do not widen the span, and if all are empty the call succeeds.
bool BufferedRiffIo::writeThrough(const Patch* patches, std::size_t count)
{
    State& s = *s_;
    std::uint64_t from = UINT64_MAX;
    std::uint64_t to = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (patches[i].count == 0)
            continue;
        if (patches[i].data == nullptr)
            return false;
        from = std::min<std::uint64_t>(from, patches[i].offset);
        to = std::max<std::uint64_t>(to, static_cast<std::uint64_t>(patches[i].offset) + patches[i].count);
    }
    if (from >= to)
        return true;
    // Patches of 4 bytes at 4 and at 40 make a span of 4 to 44. The bytes between them are filled
    // in from the mirrored head, so every byte of the span must be known.
    if (to <= kHeadMirror && (s.headKnown & State::headBits(from, to)) == State::headBits(from, to)) {
        std::uint8_t bytes[kHeadMirror];
        std::memcpy(bytes, s.head + from, static_cast<std::size_t>(to - from));
        for (std::size_t i = 0; i < count; ++i)
            if (patches[i].count > 0)
                std::memcpy(bytes + (patches[i].offset - from), patches[i].data, patches[i].count);
        return writeThrough(static_cast<std::uint32_t>(from), bytes, static_cast<std::uint32_t>(to - from));
    }
    // Otherwise each patch is written by itself, and after a failure the earlier ones stay in
    // place.
    for (std::size_t i = 0; i < count; ++i)
        if (!writeThrough(patches[i].offset, patches[i].data, patches[i].count))
            return false;
    return true;
}

// Covers only what has already reached the file; buffered bytes are not written out here, so call
// flush() first to include them.
bool BufferedRiffIo::syncToDisk()
{
    if (s_->closed)
        return false;
    int rc;
    do
        rc = ::fdatasync(s_->fd);
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
        s_->lastError = errno;
    return rc == 0;
}

void BufferedRiffIo::setLoadHook(std::function<void()> hook)
{
    s_->hook = std::move(hook);
}

} // namespace riffio
