/*
 * Hands over the audio of a wave file that may still be growing, in order and in whole blocks.
 * follow() only stores the path; readNew() opens the file when needed and continues after the
 * bytes already handed over. Descriptor, layout and that count last until close().
 */
#include "logger/LogTail.h"

#include "platform/files/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace logger {
namespace {

constexpr std::size_t kPiece = 64 * 1024;

} // namespace

LogTail::~LogTail()
{
    close();
}

void LogTail::follow(const std::string& path)
{
    close();
    // Set after close(), which clears path_.
    path_ = path;
}

void LogTail::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    path_.clear();
    layout_.reset();
    audioRead_ = 0;
}

bool LogTail::open()
{
    if (fd_ < 0 && !path_.empty())
        fd_ = files::openRegularFile(path_, O_RDONLY | O_CLOEXEC);
    return fd_ >= 0;
}

std::uint64_t LogTail::readNew(const Take& take, bool finished)
{
    if (!open())
        return 0;
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return 0;
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    std::string why;
    // A header not written yet is looked for again at the next read; a
    // finished log's is read again for its final sizes.
    if (!layout_ || finished) {
        // A failed re-read keeps the layout parsed earlier.
        if (auto layout = readWaveLayout(fd_, fileSize, why))
            layout_ = layout;
        if (!layout_)
            return 0;
    }
    const WaveLayout& layout = *layout_;
    std::uint64_t end = fileSize;
    // Keeps bytes behind the audio, such as a pad byte, from being taken as samples.
    if (finished)
        end = std::min(end, layout.dataStart + layout.dataSize);
    const std::uint64_t from = layout.dataStart + audioRead_;
    if (end <= from)
        return 0;
    // With blockAlign 4, 10 new bytes give 8; the other 2 wait for a later call.
    const std::uint64_t whole = (end - from) / layout.blockAlign * layout.blockAlign;

    // A block larger than kPiece would round down to 0, so the buffer holds at least one block.
    buffer_.resize(std::max<std::size_t>(layout.blockAlign, kPiece / layout.blockAlign * layout.blockAlign));
    std::uint64_t handed = 0;
    while (handed < whole) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(whole - handed, buffer_.size()));
        ssize_t got;
        do
            got = ::pread(fd_, buffer_.data(), want, static_cast<off_t>(from + handed));
        while (got < 0 && errno == EINTR);
        if (got <= 0)
            break;
        // Whole blocks only; a short read leaves the rest for the next call.
        const std::size_t blocks = static_cast<std::size_t>(got) / layout.blockAlign * layout.blockAlign;
        if (blocks == 0)
            break;
        take(buffer_.data(), blocks);
        handed += blocks;
    }
    // Reached only after the loop: if take throws, the next call hands over the same audio again.
    audioRead_ += handed;
    return handed;
}

} // namespace logger
