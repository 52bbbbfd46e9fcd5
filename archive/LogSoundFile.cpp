// A log read by libsndfile through a descriptor, a position and a read-ahead.

#include "archive/LogSoundFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace archive {

struct LogSoundFile::Reader {
    int fd = -1;
    sf_count_t length = 0;
    sf_count_t position = 0;
    // The bytes [aheadAt, aheadAt + aheadBytes) of the file, as the last
    // read-ahead found them.
    std::vector<unsigned char> ahead;
    sf_count_t aheadAt = 0;
    sf_count_t aheadBytes = 0;

    ~Reader()
    {
        if (fd >= 0)
            ::close(fd);
    }

    // Up to `count` bytes at `at`, as one pread gives them (fewer at the end of
    // the file); -1 on an error.
    sf_count_t readAt(void* to, sf_count_t count, sf_count_t at) const
    {
        for (;;) {
            const ssize_t got = ::pread(fd, to, static_cast<std::size_t>(count), static_cast<off_t>(at));
            if (got >= 0 || errno != EINTR)
                return got;
        }
    }

    sf_count_t read(void* ptr, sf_count_t count)
    {
        auto* out = static_cast<unsigned char*>(ptr);
        sf_count_t total = 0;
        while (total < count) {
            const sf_count_t want = count - total;
            if (position >= aheadAt && position < aheadAt + aheadBytes) {
                const sf_count_t n = std::min(want, aheadAt + aheadBytes - position);
                std::memcpy(out + total, ahead.data() + (position - aheadAt), static_cast<std::size_t>(n));
                position += n;
                total += n;
                continue;
            }
            sf_count_t got = 0;
            if (want >= kReadAheadBytes) {
                got = readAt(out + total, want, position);
                if (got <= 0)
                    break;
                position += got;
                total += got;
                continue;
            }
            // The first is the header's: a row's reader wants nothing after it,
            // and a clip's piece is read from where its frames are.
            ahead.resize(static_cast<std::size_t>(ahead.empty() ? kHeaderBytes : kReadAheadBytes));
            got = readAt(ahead.data(), static_cast<sf_count_t>(ahead.size()), position);
            aheadAt = position;
            aheadBytes = std::max<sf_count_t>(got, 0);
            if (got <= 0)
                break;
        }
        return total;
    }

    sf_count_t seek(sf_count_t offset, int whence)
    {
        if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
            return -1;
        // As lseek: anywhere from 0 on, past the end too.
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position : length;
        if (base + offset < 0)
            return -1;
        position = base + offset;
        return position;
    }
};

LogSoundFile::LogSoundFile(const std::string& nativePath) : reader_(std::make_unique<Reader>())
{
    reader_->fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (reader_->fd >= 0 && ::fstat(reader_->fd, &status) == 0 && S_ISREG(status.st_mode)) {
        reader_->length = static_cast<sf_count_t>(status.st_size);
        SF_VIRTUAL_IO io{};
        io.get_filelen = [](void* user) { return static_cast<Reader*>(user)->length; };
        io.seek = [](sf_count_t offset, int whence, void* user) {
            return static_cast<Reader*>(user)->seek(offset, whence);
        };
        io.read = [](void* ptr, sf_count_t count, void* user) { return static_cast<Reader*>(user)->read(ptr, count); };
        io.tell = [](void* user) { return static_cast<Reader*>(user)->position; };
        handle_ = sf_open_virtual(&io, SFM_READ, &info_, reader_.get());
    } else {
        // Not ours to word: libsndfile says why it cannot open it.
        reader_.reset();
        handle_ = sf_open(nativePath.c_str(), SFM_READ, &info_);
    }
    if (!handle_)
        error_ = sf_strerror(nullptr);
}

LogSoundFile::~LogSoundFile()
{
    if (handle_)
        sf_close(handle_);
}

} // namespace archive
