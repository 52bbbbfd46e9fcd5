// Buffered RIFF I/O over a file descriptor.
//
// The buffer is an image of the file region [bufOffset, bufOffset + bufUsed),
// possibly changed (dirty); the position is bufOffset + cursor. All file access
// goes through pread/pwrite at explicit offsets, so the descriptor's own offset
// matters only at open (where the position starts) and at close (where it is left).

#include "BufferedRiffIo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace riffio {

namespace {

constexpr std::uint64_t kMaxFileLength = 0xFFFFFFFFull; // positions and sizes are 32-bit
constexpr std::uint32_t kOpenFlagsKnown = MMIO_WRITE | MMIO_READWRITE | MMIO_CREATE | MMIO_ALLOCBUF;
constexpr FOURCC kRiff = fourcc('R', 'I', 'F', 'F');
constexpr FOURCC kList = fourcc('L', 'I', 'S', 'T');

void putLE32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t getLE32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Writes every byte of `iov` at `offset`, resuming after short writes and
// interruptions. Returns how many bytes reached the file; `ok` tells whether all did.
std::uint64_t pwriteAll(int fd, std::uint64_t offset, iovec* iov, int iovcnt, bool& ok)
{
    std::uint64_t done = 0;
    ok = true;
    while (iovcnt > 0) {
        if (iov->iov_len == 0) {
            ++iov;
            --iovcnt;
            continue;
        }
        const ssize_t n = ::pwritev(fd, iov, iovcnt, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            return done;
        }
        done += static_cast<std::uint64_t>(n);
        auto left = static_cast<std::size_t>(n);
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

} // namespace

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
    // whatever reached the file.
    bool send(std::uint64_t offset, iovec* iov, int iovcnt)
    {
        bool ok = false;
        const std::uint64_t done = pwriteAll(fd, offset, iov, iovcnt, ok);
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
        if (pos() + static_cast<std::uint64_t>(count) > kMaxFileLength)
            return -1;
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

std::unique_ptr<BufferedRiffIo> BufferedRiffIo::open(int fd, std::uint32_t flags, MMRESULT* error)
{
    auto fail = [error](MMRESULT code) {
        if (error)
            *error = code;
        return std::unique_ptr<BufferedRiffIo>();
    };
    const std::uint32_t access = flags & (MMIO_WRITE | MMIO_READWRITE);
    if ((flags & ~kOpenFlagsKnown) != 0 || access == (MMIO_WRITE | MMIO_READWRITE))
        return fail(MMIOERR_CANNOTOPEN);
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

std::int32_t BufferedRiffIo::write(const void* data, std::int32_t count)
{
    const std::int32_t written = s_->put(data, count);
    s_->runHookIfLoadsOut();
    return written;
}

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
        const std::uint64_t length =
            std::max({static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0)), s.onDisk,
                      s.bufOffset + s.bufUsed});
        base = static_cast<std::int64_t>(length);
        break;
    }
    default:
        return -1;
    }
    if ((offset > 0 && base > INT64_MAX - offset))
        return -1;
    const std::int64_t target = base + offset;
    if (target < 0 || static_cast<std::uint64_t>(target) > kMaxFileLength)
        return -1;
    const auto to = static_cast<std::uint64_t>(target);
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

MMRESULT BufferedRiffIo::createChunk(ChunkInfo& chunk, std::uint32_t flags)
{
    State& s = *s_;
    if (!s.writable || s.closed)
        return MMIOERR_CANNOTWRITE;
    const bool riff = (flags & MMIO_CREATERIFF) != 0;
    const bool list = (flags & MMIO_CREATELIST) != 0;
    if (riff && list)
        return MMIOERR_CANNOTWRITE;
    if (riff)
        chunk.id = kRiff;
    else if (list)
        chunk.id = kList;

    std::uint8_t header[12];
    putLE32(header, chunk.id);
    putLE32(header + 4, chunk.size);
    putLE32(header + 8, chunk.formType);
    const std::int32_t length = riff || list ? 12 : 8;
    const std::uint64_t at = s.pos();
    if (s.put(header, length) != length)
        return MMIOERR_CANNOTWRITE;
    // The form type counts as the first four bytes of a RIFF or LIST chunk's data.
    chunk.dataOffset = static_cast<std::uint32_t>(at + 8);
    chunk.flags = MMIO_DIRTY;
    return MMSYSERR_NOERROR;
}

MMRESULT BufferedRiffIo::descend(ChunkInfo& chunk, const ChunkInfo* parent, std::uint32_t flags)
{
    State& s = *s_;
    if (!s.readable || s.closed)
        return MMIOERR_CANNOTREAD;
    FOURCC wantId = 0;
    bool wantForm = false;
    if (flags & MMIO_FINDCHUNK)
        wantId = chunk.id;
    else if (flags & MMIO_FINDRIFF)
        wantId = kRiff, wantForm = true;
    else if (flags & MMIO_FINDLIST)
        wantId = kList, wantForm = true;
    const bool find = wantId != 0;
    const std::uint64_t limit =
        parent ? static_cast<std::uint64_t>(parent->dataOffset) + parent->size : kMaxFileLength + 1;

    for (;;) {
        const std::uint64_t at = s.pos();
        if (at + 8 > limit)
            return MMIOERR_CHUNKNOTFOUND;
        std::uint8_t header[8];
        if (read(header, 8) != 8)
            return MMIOERR_CHUNKNOTFOUND;
        const FOURCC id = getLE32(header);
        const std::uint32_t size = getLE32(header + 4);
        const std::uint64_t dataOffset = at + 8;
        FOURCC formType = 0;
        const bool hasForm = id == kRiff || id == kList;
        if (hasForm) {
            std::uint8_t form[4];
            if (dataOffset + 4 > limit || read(form, 4) != 4)
                return MMIOERR_CHUNKNOTFOUND;
            formType = getLE32(form);
        }
        if (!find || (id == wantId && (!wantForm || formType == chunk.formType))) {
            chunk.id = id;
            chunk.size = size;
            chunk.formType = formType;
            chunk.dataOffset = static_cast<std::uint32_t>(dataOffset);
            chunk.flags = 0;
            return MMSYSERR_NOERROR;
        }
        const std::uint64_t next = dataOffset + size + (size & 1u);
        if (next > kMaxFileLength || seek(static_cast<std::int64_t>(next), SEEK_SET) < 0)
            return MMIOERR_CHUNKNOTFOUND;
    }
}

MMRESULT BufferedRiffIo::ascend(ChunkInfo& chunk)
{
    State& s = *s_;
    if (s.closed)
        return MMIOERR_CANNOTSEEK;
    if (!(chunk.flags & MMIO_DIRTY)) {
        const std::uint64_t next = static_cast<std::uint64_t>(chunk.dataOffset) + chunk.size + (chunk.size & 1u);
        if (next > kMaxFileLength || seek(static_cast<std::int64_t>(next), SEEK_SET) < 0)
            return MMIOERR_CANNOTSEEK;
        return MMSYSERR_NOERROR;
    }
    const std::uint64_t end = s.pos();
    if (end < chunk.dataOffset)
        return MMIOERR_CANNOTSEEK;
    const auto length = static_cast<std::uint32_t>(end - chunk.dataOffset);
    if (length & 1u) {
        const std::uint8_t pad = 0;
        if (s.put(&pad, 1) != 1)
            return MMIOERR_CANNOTWRITE;
    }
    if (length != chunk.size) {
        std::uint8_t field[4];
        putLE32(field, length);
        if (!writeThrough(chunk.dataOffset - 4, field, 4))
            return MMIOERR_CANNOTWRITE;
        chunk.size = length;
    }
    chunk.flags &= ~MMIO_DIRTY;
    return MMSYSERR_NOERROR;
}

MMRESULT BufferedRiffIo::close()
{
    State& s = *s_;
    if (s.closed)
        return MMSYSERR_NOERROR;
    const bool ok = s.writeOut();
    // The descriptor is left where this object's position was.
    ::lseek(s.fd, static_cast<off_t>(s.pos()), SEEK_SET);
    s.closed = true;
    s.buf.clear();
    s.buf.shrink_to_fit();
    return ok ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
}

std::uint32_t BufferedRiffIo::bytesOnDisk() const
{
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
        if (done > 0)
            s.onDisk = std::max(s.onDisk, a + done);
        return ok;
    };
    const bool ok = inFrom >= inTo ? sendRange(from, to) : sendRange(from, inFrom) && sendRange(inTo, to);
    if (ok)
        s.mirrorHead(from, p, count);
    return ok;
}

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
    if (to <= kHeadMirror && (s.headKnown & State::headBits(from, to)) == State::headBits(from, to)) {
        std::uint8_t bytes[kHeadMirror];
        std::memcpy(bytes, s.head + from, static_cast<std::size_t>(to - from));
        for (std::size_t i = 0; i < count; ++i)
            if (patches[i].count > 0)
                std::memcpy(bytes + (patches[i].offset - from), patches[i].data, patches[i].count);
        return writeThrough(static_cast<std::uint32_t>(from), bytes, static_cast<std::uint32_t>(to - from));
    }
    for (std::size_t i = 0; i < count; ++i)
        if (!writeThrough(patches[i].offset, patches[i].data, patches[i].count))
            return false;
    return true;
}

bool BufferedRiffIo::syncToDisk()
{
    if (s_->closed)
        return false;
    int rc;
    do
        rc = ::fdatasync(s_->fd);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

void BufferedRiffIo::setLoadHook(std::function<void()> hook)
{
    s_->hook = std::move(hook);
}

} // namespace riffio
