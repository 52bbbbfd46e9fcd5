// CRiffFile: opening, writing and reading one RIFF file through BufferedRiffIo.

#include "capture/riff/RiffFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace riffio;

namespace {

constexpr std::uint32_t kAccessMask = 0x0003;
constexpr std::uint32_t kShareMask = 0x0070;

void putLE32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The flock held for the file's life: 0 for none. A writer that shares nothing
// or denies writers locks exclusively; a reader shares its lock unless it asked
// to be exclusive. Lock-free opening (shareDenyNone) is left to the caller.
int lockFor(std::uint32_t access, std::uint32_t share)
{
    if (share == CRiffFile::shareDenyNone)
        return 0;
    if (access == CRiffFile::modeWrite || share == CRiffFile::shareExclusive)
        return LOCK_EX;
    return LOCK_SH;
}

// Opens `path` for the access in `mode` and takes the lock its sharing asks
// for; -1 when it cannot be opened, is not a regular file, or another holds a
// conflicting lock. The lock comes before any truncation, so a file that another
// writer is recording is never emptied under it.
int openLocked(const std::string& path, std::uint32_t mode)
{
    const std::uint32_t access = mode & kAccessMask;
    const std::uint32_t share = mode & kShareMask;
    // O_NONBLOCK only so that a FIFO in the path's place cannot hang the open.
    int flags = O_CLOEXEC | O_NONBLOCK | (access == CRiffFile::modeWrite ? O_WRONLY : O_RDONLY);
    // A writer never follows a symbolic link at the name: whoever can write the
    // folder could otherwise point a log's predictable name at any file.
    if (access == CRiffFile::modeWrite)
        flags |= O_NOFOLLOW;
    if (mode & CRiffFile::modeCreate)
        flags |= O_CREAT;
    // Created at its mode, so that no umask lets others in before the fchmod below.
    const int fd = ::open(path.c_str(), flags, CRiffFile::kFileMode);
    if (fd < 0)
        return -1;
    auto fail = [fd] {
        ::close(fd);
        return -1;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return fail();
    const int fdFlags = ::fcntl(fd, F_GETFL);
    if (fdFlags < 0 || ::fcntl(fd, F_SETFL, fdFlags & ~O_NONBLOCK) != 0)
        return fail();

    // Only a writer truncates; a reader that asked to create gets an empty file.
    const bool truncate = access == CRiffFile::modeWrite && (mode & CRiffFile::modeCreate) &&
                          !(mode & CRiffFile::modeNoTruncate);
    const int heldLock = lockFor(access, share);
    const int lock = truncate && heldLock == 0 ? LOCK_EX : heldLock; // for the truncation only
    if (lock != 0) {
        int rc;
        do
            rc = ::flock(fd, lock | LOCK_NB);
        while (rc != 0 && errno == EINTR);
        // Only a lock held elsewhere refuses the file; a file system that keeps
        // no locks (ENOLCK, EOPNOTSUPP) is used without.
        if (rc != 0 && errno == EWOULDBLOCK)
            return fail();
    }
    // An empty file is not truncated: on ext4 a truncation to zero makes the
    // final close write the whole file out at once (its guard for files replaced
    // by truncation), a stall that a new log has no use for.
    if (truncate && st.st_size > 0 && ::ftruncate(fd, 0) != 0)
        return fail();
    // A file of new contents is kFileMode whatever the umask (a stricter one
    // included). A file of another owner that this user may write cannot be
    // changed: it keeps its owner's mode and is written all the same.
    if (truncate && (st.st_mode & 07777) != CRiffFile::kFileMode)
        (void)::fchmod(fd, CRiffFile::kFileMode);
    if (lock != heldLock)
        ::flock(fd, LOCK_UN);
    return fd;
}

} // namespace

CRiffFile::CRiffFile() = default;

CRiffFile::~CRiffFile()
{
    // No ascent: a file left without Close keeps the sizes last put on disk.
    if (io_) {
        io_->close();
        io_.reset();
    }
    if (fd_ >= 0)
        ::close(fd_);
}

int CRiffFile::Open(const std::string& path, std::uint32_t mode, FOURCC formType)
{
    if (fd_ >= 0 || path.empty())
        return 0; // an open file is never given up for another
    const std::uint32_t access = mode & kAccessMask;
    const std::uint32_t share = mode & kShareMask;
    // Read-write access is refused before the file is touched, so a refused open
    // never creates or truncates anything.
    if (access != modeRead && access != modeWrite)
        return 0;
    if (share != 0 && share != shareExclusive && share != shareDenyWrite && share != shareDenyNone)
        return 0;

    const int fd = openLocked(path, mode);
    if (fd < 0)
        return 0;
    fd_ = fd;
    closedError_ = 0;
    auto fail = [this] {
        if (io_) {
            io_->close();
            io_.reset();
        }
        ::close(fd_);
        fd_ = -1;
        return 0;
    };

    riffChunk_ = ChunkInfo{};
    subChunk_ = ChunkInfo{};
    riffChunk_.formType = formType;
    if (access == modeWrite) {
        io_ = BufferedRiffIo::open(fd_, MMIO_ALLOCBUF | MMIO_CREATE | MMIO_WRITE);
        if (!io_)
            return fail();
        riffChunk_.size = 0;
        if (io_->createChunk(riffChunk_, MMIO_CREATERIFF) != MMSYSERR_NOERROR)
            return fail();
        writing_ = true;
        subChunkOpen_ = false;
        io_->setLoadHook([this] { keepSizesCurrent(); });
        return 1;
    }

    io_ = BufferedRiffIo::open(fd_, MMIO_ALLOCBUF | MMIO_READ);
    if (!io_)
        return fail();
    if (io_->descend(riffChunk_, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR)
        return fail();
    writing_ = false;
    subChunkOpen_ = false;
    return 1;
}

int CRiffFile::CreateChunk(FOURCC id, std::uint32_t size)
{
    if (!io_ || !writing_)
        return 0;
    subChunkOpen_ = false;
    subChunk_ = ChunkInfo{};
    subChunk_.id = id;
    subChunk_.size = size;
    if (io_->createChunk(subChunk_, 0) != MMSYSERR_NOERROR)
        return 0;
    subChunkOpen_ = true;
    return 1;
}

std::int32_t CRiffFile::Write(const void* bytes, std::int32_t count)
{
    if (!io_ || !writing_)
        return -1;
    return io_->write(bytes, count);
}

MMRESULT CRiffFile::Ascend()
{
    if (!io_)
        return MMIOERR_CANNOTSEEK;
    if (!subChunkOpen_)
        return MMIOERR_CHUNKNOTFOUND; // nothing to ascend out of; the position stays
    const MMRESULT result = io_->ascend(subChunk_);
    if (result == MMSYSERR_NOERROR)
        subChunkOpen_ = false;
    return result;
}

int CRiffFile::Close()
{
    if (!io_)
        return 1;
    bool whole = true;
    if (writing_)
        whole = io_->ascend(riffChunk_) == MMSYSERR_NOERROR;
    whole = io_->close() == MMSYSERR_NOERROR && whole;
    if (writing_ && !whole)
        matchSizesToFile();
    closedError_ = io_->lastError();
    io_.reset();
    ::close(fd_);
    fd_ = -1;
    writing_ = false;
    subChunkOpen_ = false;
    return whole ? 1 : 0;
}

std::uint32_t CRiffFile::FindChunk(FOURCC id)
{
    if (!io_ || writing_)
        return 0;
    subChunk_.id = id;
    subChunkOpen_ = false;
    if (io_->descend(subChunk_, &riffChunk_, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
        return 0;
    subChunkOpen_ = true;
    return subChunk_.size;
}

std::int32_t CRiffFile::Read(void* buffer, std::int32_t count)
{
    if (!io_)
        return -1;
    return io_->read(buffer, count);
}

int CRiffFile::Flush()
{
    if (!io_)
        return 0;
    return io_->flush() == MMSYSERR_NOERROR ? 1 : 0;
}

int CRiffFile::SetBuffer(std::uint32_t bytes)
{
    if (!io_)
        return 0;
    return io_->setBuffer(bytes) ? 1 : 0;
}

int CRiffFile::LastError() const
{
    return io_ ? io_->lastError() : closedError_;
}

std::uint32_t CRiffFile::BytesInFile() const
{
    return io_ ? io_->bytesOnDisk() : 0;
}

std::uint32_t CRiffFile::BytesBuffered() const
{
    if (!io_ || !writing_)
        return 0;
    const std::uint32_t onDisk = io_->bytesOnDisk();
    return io_->position() > onDisk ? io_->position() - onDisk : 0;
}

int CRiffFile::SyncToDisk()
{
    if (!io_ || !writing_)
        return 1;
    return io_->syncToDisk() ? 1 : 0;
}

// Runs after bytes went out: the RIFF size and the open sub-chunk's size are set
// to cover exactly what the file holds, and the chunk records follow, so that the
// ascents at close still see whether the sizes on disk are the final ones.
void CRiffFile::keepSizesCurrent()
{
    if (!writing_)
        return;
    const std::uint32_t onDisk = io_->bytesOnDisk();
    // Both fields go out in one write when they lie in the file's head.
    std::uint8_t fields[2][4];
    BufferedRiffIo::Patch patches[2];
    ChunkInfo* chunks[2];
    std::uint32_t sizes[2];
    std::size_t n = 0;
    for (ChunkInfo* chunk : {&riffChunk_, subChunkOpen_ ? &subChunk_ : nullptr}) {
        if (!chunk || onDisk < chunk->dataOffset)
            continue; // the size field itself has not reached the file yet
        const std::uint32_t size = onDisk - chunk->dataOffset;
        if (size == chunk->size)
            continue;
        putLE32(fields[n], size);
        patches[n] = {chunk->dataOffset - 4, fields[n], 4};
        chunks[n] = chunk;
        sizes[n] = size;
        ++n;
    }
    if (n > 0 && io_->writeThrough(patches, n))
        for (std::size_t i = 0; i < n; ++i)
            chunks[i]->size = sizes[i];
}

// After a close whose last load (or an ascent) did not reach the file: the file
// ends where its last whole write ended, and the RIFF size and the size of the
// last sub-chunk, which runs to the end, are set to cover exactly that. The I/O
// is closed by now, so the fields go straight to the file.
void CRiffFile::matchSizesToFile()
{
    const std::uint32_t end = io_->bytesOnDisk();
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > end) {
        // Where the end cannot be cut back, the sizes still cover only what is whole.
        [[maybe_unused]] const int cut = ::ftruncate(fd_, static_cast<off_t>(end));
    }
    for (const ChunkInfo* chunk : {&riffChunk_, &subChunk_}) {
        if (chunk->dataOffset < 8 || end < chunk->dataOffset)
            continue;
        std::uint8_t field[4];
        putLE32(field, end - chunk->dataOffset);
        [[maybe_unused]] const ssize_t n = ::pwrite(fd_, field, sizeof field, chunk->dataOffset - 4);
    }
}
