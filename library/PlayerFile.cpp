// Reading a held log for playback.

#include "library/PlayerFile.h"

#include <sndfile.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace library {
namespace {

// What the sound server's streams take (its channel and rate limits).
constexpr int kMaxChannels = 32;
constexpr int kMaxSampleRate = 384'000;
// Longer files are refused, so that no time converts with an overflow:
// frames * 1000, and a time's frame (ms * rate, ms at most the length + 1).
constexpr std::int64_t kMaxFrames = (INT64_MAX - kMaxSampleRate) / 1000;

// The frames of a file whose header does not hold its length (libsndfile
// reports SF_COUNT_MAX: a FLAC written to a pipe, whose encoder could not go
// back to write the count), counted by reading it through: a damaged stream
// has the frames before the damage. The read point is back at the start
// after; -1 when it cannot go back.
std::int64_t countFrames(SNDFILE* file, int channels)
{
    std::vector<short> block(std::size_t{65536});
    const sf_count_t perRead = static_cast<sf_count_t>(block.size()) / channels;
    std::int64_t frames = 0;
    for (sf_count_t got; (got = sf_readf_short(file, block.data(), perRead)) > 0;)
        frames += got;
    return sf_seek(file, 0, SEEK_SET) == 0 ? frames : -1;
}

} // namespace

std::unique_ptr<PlayerFile> PlayerFile::open(const std::string& path, std::string& why)
{
    if (path.empty()) {
        why = "no file name";
        return nullptr;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        why = sf_strerror(nullptr);
        return nullptr;
    }
    why.clear();
    if (info.channels < 1 || info.channels > kMaxChannels)
        why = "it has " + std::to_string(info.channels) + " channels";
    else if (info.samplerate < 1 || info.samplerate > kMaxSampleRate)
        why = "its rate of " + std::to_string(info.samplerate) + " Hz cannot be played";
    else if (!info.seekable || info.frames < 0)
        why = "it cannot be read from an arbitrary point";
    else if (info.frames == SF_COUNT_MAX && (info.frames = countFrames(file, info.channels)) < 0)
        why = "its length is not in its header, and it cannot be read again from its start";
    else if (info.frames > kMaxFrames)
        why = "it is too long to be played";
    if (!why.empty()) {
        sf_close(file);
        return nullptr;
    }
    const DeviceSampleFormat format =
        (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_U8 ? DeviceSampleFormat::U8 : DeviceSampleFormat::S16;
    // Held for opening the file again after a failed seek, even once its name is gone.
    const int reopen = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return std::unique_ptr<PlayerFile>(
        new PlayerFile(file, reopen, info.channels, info.samplerate, info.frames, format));
}

PlayerFile::PlayerFile(sf_private_tag* file, int reopen, int channels, int sampleRate, std::int64_t frames,
                       DeviceSampleFormat format)
    : file_(file), reopen_(reopen), channels_(channels), sampleRate_(sampleRate), frames_(frames), format_(format)
{
}

bool PlayerFile::replaceHandle()
{
    const int fd = reopen_ < 0 ? -1 : ::dup(reopen_);
    if (fd < 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    SF_INFO info{};
    SNDFILE* again = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (!again)
        return false;
    sf_close(file_);
    file_ = again;
    return true;
}

void PlayerFile::openAgain()
{
    if (!replaceHandle() || readPoint_ == 0 || sf_seek(file_, readPoint_, SEEK_SET) == readPoint_)
        return;
    // The read point is past what the file holds (at the end of the audio of
    // a file whose header claims more): that seek failed the new decoder too,
    // so the file starts afresh from its start.
    readPoint_ = 0;
    replaceHandle();
}

PlayerFile::~PlayerFile()
{
    sf_close(file_);
    if (reopen_ >= 0)
        ::close(reopen_);
}

std::size_t PlayerFile::frameBytes() const
{
    const std::size_t sampleBytes = format_ == DeviceSampleFormat::U8 ? 1 : sizeof(short);
    return sampleBytes * static_cast<std::size_t>(channels_);
}

std::int64_t PlayerFile::frameToMs(std::int64_t frame) const
{
    return std::clamp<std::int64_t>(frame, 0, frames_) * 1000 / sampleRate_;
}

std::int64_t PlayerFile::msToFrame(std::int64_t ms) const
{
    // Clamped before multiplying, so that no time overflows.
    const std::int64_t longestMs = frameToMs(frames_) + 1;
    return std::min(std::clamp<std::int64_t>(ms, 0, longestMs) * sampleRate_ / 1000, frames_);
}

bool PlayerFile::seek(std::int64_t frame)
{
    frame = std::clamp<std::int64_t>(frame, 0, frames_);
    // The end is where nothing is left to read: libsndfile is not asked, as a
    // FLAC decoder fails a seek there on a file whose header has no length,
    // and then fails every later seek too.
    if (frame == frames_) {
        readPoint_ = frame;
        return true;
    }
    if (sf_seek(file_, frame, SEEK_SET) != frame) {
        // A FLAC decoder that failed a seek (past the audio of a file cut
        // short, or of one whose header claims more) fails every later seek
        // too: the file is opened again, at the read point it had.
        openAgain();
        return false;
    }
    readPoint_ = frame;
    return true;
}

std::int64_t PlayerFile::read(void* dest, std::int64_t maxFrames)
{
    const std::int64_t wanted = std::clamp<std::int64_t>(frames_ - readPoint_, 0, maxFrames);
    if (wanted == 0)
        return 0;
    sf_count_t got = 0;
    if (format_ == DeviceSampleFormat::U8) {
        const sf_count_t bytes = sf_read_raw(file_, dest, wanted * channels_);
        // A raw read can stop inside a frame only at a damaged end; the part
        // frame is not played.
        got = bytes < 0 ? -1 : bytes / channels_;
    } else {
        got = sf_readf_short(file_, static_cast<short*>(dest), wanted);
    }
    if (got < 0 || (got == 0 && sf_error(file_) != SF_ERR_NO_ERROR))
        return -1;
    readPoint_ += got;
    return got;
}

} // namespace library
