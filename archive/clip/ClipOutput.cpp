// The WAV and FLAC encoders of a clip.

#include "archive/clip/ClipOutput.h"

#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace clip {
namespace {

std::uint64_t infoTextBytes(const std::string& text)
{
    const std::uint64_t withNul = text.size() + 1;
    return 8 + withNul + (withNul & 1);
}

std::uint64_t infoListBytes(const ClipTags& tags)
{
    return 4 + infoTextBytes(tags.title) + infoTextBytes(tags.comment) + infoTextBytes(tags.software);
}

int bytesPerSample(const ClipFormat& format) { return (format.bitsPerSample + 7) / 8; }

std::uint64_t dataBytes(const ClipFormat& format, std::int64_t frames)
{
    return static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(format.channels)
           * static_cast<std::uint64_t>(bytesPerSample(format));
}

// Little-endian fields of a header whose sizes are all known before it is
// built; a size that does not fit its field is refused by the caller first.
class HeaderBytes {
public:
    void id(const char (&four)[5]) { bytes_.insert(bytes_.end(), four, four + 4); }
    void u16(unsigned value)
    {
        for (int i = 0; i < 2; ++i)
            bytes_.push_back(static_cast<char>(value >> (8 * i)));
    }
    void u32(std::uint64_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(static_cast<char>(value >> (8 * i)));
    }
    void info(const char (&four)[5], const std::string& text)
    {
        id(four);
        u32(text.size() + 1);
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        bytes_.push_back('\0');
        if ((text.size() + 1) & 1)
            bytes_.push_back('\0');
    }
    const std::vector<char>& bytes() const { return bytes_; }

private:
    std::vector<char> bytes_;
};

// The whole file: RIFF's own header, "fmt ", the LIST and "data" with its pad.
std::uint64_t wavFileBytes(const ClipFormat& format, std::int64_t frames, const ClipTags& tags)
{
    const std::uint64_t data = dataBytes(format, frames);
    return 12 + (8 + 16) + (8 + infoListBytes(tags)) + (8 + data + (data & 1));
}

// The RIFF size field holds 32 bits and counts all but its chunk's 8 bytes.
constexpr std::uint64_t kLargestWavBytes = 0xFFFFFFFFull + 8;

class WavOutput final : public ClipOutput {
public:
    WavOutput(int fd, const ClipFormat& format, std::int64_t frames) : fd_(fd), format_(format), frames_(frames) {}

    bool write(const std::int32_t* frames, std::int64_t count) override
    {
        const int width = bytesPerSample(format_);
        const std::size_t samples = static_cast<std::size_t>(count) * static_cast<std::size_t>(format_.channels);
        buffer_.resize(samples * static_cast<std::size_t>(width));
        char* at = buffer_.data();
        for (std::size_t i = 0; i < samples; ++i) {
            const auto sample = static_cast<std::uint32_t>(frames[i]);
            if (width == 1) {
                *at++ = static_cast<char>((sample >> 24) ^ 0x80); // unsigned, 128 the middle
                continue;
            }
            for (int b = 4 - width; b < 4; ++b)
                *at++ = static_cast<char>(sample >> (8 * b));
        }
        written_ += count;
        return put(buffer_.data(), buffer_.size());
    }

    bool takesRaw() const override { return true; }
    bool writeRaw(const std::uint8_t* bytes, std::int64_t count) override
    {
        written_ += count;
        return put(bytes, static_cast<std::size_t>(count) * static_cast<std::size_t>(format_.channels) *
                              static_cast<std::size_t>(bytesPerSample(format_)));
    }

    bool finish() override
    {
        if (written_ != frames_) {
            error_ = "the clip's audio came to " + std::to_string(written_) + " frames, not the " +
                     std::to_string(frames_) + " its header says";
            return false;
        }
        const char pad = 0;
        return (dataBytes(format_, frames_) & 1) == 0 || put(&pad, 1);
    }

    bool put(const void* bytes, std::size_t size)
    {
        if (writeAll(fd_, bytes, size))
            return true;
        error_ = std::string("cannot be written: ") + std::strerror(errno);
        return false;
    }

private:
    int fd_;
    ClipFormat format_;
    std::int64_t frames_;
    std::int64_t written_ = 0;
    std::vector<char> buffer_;
};

// libsndfile's virtual I/O over a descriptor. One that cannot seek (a pipe)
// takes the stream in order; a write to a place already sent (the encoder
// going back to its header at the end) is dropped, as it cannot be made.
struct Sink {
    int fd = -1;
    bool seekable = false;
    sf_count_t at = 0;  // where the next write goes
    sf_count_t end = 0; // bytes in the file
    int error = 0;      // errno of the first failed write
};

sf_count_t sinkLength(void* user) { return static_cast<Sink*>(user)->end; }

sf_count_t sinkSeek(sf_count_t offset, int whence, void* user)
{
    Sink& sink = *static_cast<Sink*>(user);
    const sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? sink.at + offset : sink.end + offset;
    if (to < 0)
        return -1;
    if (sink.seekable && ::lseek(sink.fd, to, SEEK_SET) < 0)
        return -1;
    sink.at = to;
    return to;
}

sf_count_t sinkRead(void*, sf_count_t, void*) { return 0; }

sf_count_t sinkWrite(const void* bytes, sf_count_t count, void* user)
{
    Sink& sink = *static_cast<Sink*>(user);
    if (!sink.seekable && sink.at < sink.end) {
        sink.at += count;
        return count;
    }
    if (!sink.seekable && sink.at > sink.end)
        return 0;
    if (!writeAll(sink.fd, bytes, static_cast<std::size_t>(count))) {
        if (sink.error == 0)
            sink.error = errno;
        return 0;
    }
    sink.at += count;
    sink.end = std::max(sink.end, sink.at);
    return count;
}

sf_count_t sinkTell(void* user) { return static_cast<Sink*>(user)->at; }

class FlacOutput final : public ClipOutput {
public:
    explicit FlacOutput(int fd)
    {
        sink_.fd = fd;
        sink_.seekable = ::lseek(fd, 0, SEEK_CUR) >= 0;
    }
    ~FlacOutput() override
    {
        if (file_)
            sf_close(file_);
    }

    bool open(const ClipFormat& format, const ClipTags& tags)
    {
        int subtype = 0;
        switch (format.bitsPerSample) {
        case 8: subtype = SF_FORMAT_PCM_S8; break;
        case 16: subtype = SF_FORMAT_PCM_16; break;
        case 24: subtype = SF_FORMAT_PCM_24; break;
        default:
            error_ = "FLAC holds 8, 16 or 24 bits, not the " + std::to_string(format.bitsPerSample) +
                     " of these logs: use WAV";
            return false;
        }
        SF_INFO info{};
        info.samplerate = format.samplesPerSec;
        info.channels = format.channels;
        info.format = SF_FORMAT_FLAC | subtype;
        static SF_VIRTUAL_IO io{sinkLength, sinkSeek, sinkRead, sinkWrite, sinkTell};
        file_ = sf_open_virtual(&io, SFM_WRITE, &info, &sink_);
        if (!file_) {
            error_ = std::string("cannot be made as FLAC: ") + sf_strerror(nullptr);
            return false;
        }
        if (sf_set_string(file_, SF_STR_TITLE, tags.title.c_str()) != 0
            || sf_set_string(file_, SF_STR_COMMENT, tags.comment.c_str()) != 0
            || sf_set_string(file_, SF_STR_SOFTWARE, tags.software.c_str()) != 0) {
            error_ = std::string("cannot take its comments: ") + sf_strerror(file_);
            return false;
        }
        return true;
    }

    bool write(const std::int32_t* frames, std::int64_t count) override
    {
        if (sf_writef_int(file_, frames, count) != count || sink_.error != 0)
            return failed();
        return true;
    }

    bool finish() override
    {
        const int closed = sf_close(file_);
        file_ = nullptr;
        if (closed != 0 || sink_.error != 0)
            return failed();
        return true;
    }

private:
    bool failed()
    {
        error_ = sink_.error != 0 ? std::string("cannot be written: ") + std::strerror(sink_.error)
                                  : std::string("cannot be encoded as FLAC: ") + sf_strerror(file_);
        return false;
    }

    Sink sink_;
    SNDFILE* file_ = nullptr;
};

} // namespace

bool writeAll(int fd, const void* bytes, std::size_t size)
{
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t done = ::write(fd, at, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            if (done == 0)
                errno = EIO;
            return false;
        }
        at += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

std::string wavSizeProblem(const ClipFormat& format, std::int64_t frames, const ClipTags& tags)
{
    const std::uint64_t total = wavFileBytes(format, frames, tags);
    if (total <= kLargestWavBytes)
        return {};
    return "would be " + std::to_string(total >> 20) +
           " MiB, more than the 4 GiB a WAV file can hold: use FLAC or a shorter range";
}

std::unique_ptr<ClipOutput> makeWavOutput(int fd, const ClipFormat& format, std::int64_t frames, const ClipTags& tags,
                                          std::string& error)
{
    error = wavSizeProblem(format, frames, tags);
    if (!error.empty())
        return nullptr;
    const std::uint64_t total = wavFileBytes(format, frames, tags);
    const auto width = static_cast<unsigned>(bytesPerSample(format));
    const auto channels = static_cast<unsigned>(format.channels);
    const auto rate = static_cast<std::uint64_t>(format.samplesPerSec);
    HeaderBytes header;
    header.id("RIFF");
    header.u32(total - 8);
    header.id("WAVE");
    header.id("fmt ");
    header.u32(16);
    header.u16(1); // PCM
    header.u16(channels);
    header.u32(rate);
    header.u32(rate * channels * width);
    header.u16(channels * width);
    header.u16(static_cast<unsigned>(format.bitsPerSample));
    header.id("LIST");
    header.u32(infoListBytes(tags));
    header.id("INFO");
    header.info("INAM", tags.title);
    header.info("ICMT", tags.comment);
    header.info("ISFT", tags.software);
    header.id("data");
    header.u32(dataBytes(format, frames));
    auto output = std::make_unique<WavOutput>(fd, format, frames);
    if (!output->put(header.bytes().data(), header.bytes().size())) {
        error = output->error();
        return nullptr;
    }
    return output;
}

std::unique_ptr<ClipOutput> makeFlacOutput(int fd, const ClipFormat& format, const ClipTags& tags,
                                           std::string& error)
{
    auto output = std::make_unique<FlacOutput>(fd);
    if (!output->open(format, tags)) {
        error = output->error();
        return nullptr;
    }
    return output;
}

} // namespace clip
