// The WAV bytes and the FLAC encoder of a clip, and the sinks they write to.

#include "archive/clip/ClipOutput.h"

#include "platform/files/WriteAll.h"

#include "archive/clip/ClipTime.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace clip {
namespace {

// One INFO entry: 8 bytes of id and size, the text with its NUL, and a pad byte if that is odd.
// "abc" takes 12 bytes, "abcd" 14. It must agree with what HeaderBytes::info() writes, or the
// sizes in the header are wrong.
std::uint64_t infoTextBytes(const std::string& text)
{
    const std::uint64_t withNul = text.size() + 1;
    return 8 + withNul + (withNul & 1);
}

// The 4 is the "INFO" id, which the LIST chunk's size counts. Every entry is padded to an even
// length, so the list needs no pad of its own.
std::uint64_t infoListBytes(const ClipTags& tags)
{
    return 4 + infoTextBytes(tags.title) + infoTextBytes(tags.comment) + infoTextBytes(tags.software);
}

int bytesPerSample(const ClipFormat& format) { return (format.bitsPerSample + 7) / 8; }

// Each factor is widened first, so that a long clip's product does not wrap at 32 bits. The pad
// byte is not included.
std::uint64_t dataBytes(const ClipFormat& format, std::int64_t frames)
{
    return static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(format.channels)
           * static_cast<std::uint64_t>(bytesPerSample(format));
}

// Little-endian fields of a header whose sizes are all known before it is
// built; a size that does not fit its field is refused by the caller first.
class HeaderBytes {
public:
    // The array's fifth char is the literal's NUL, which is left out.
    void id(const char (&four)[5]) { bytes_.insert(bytes_.end(), four, four + 4); }
    void u16(unsigned value)
    {
        for (int i = 0; i < 2; ++i)
            bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    void u32(std::uint64_t value)
    {
        // Bits above the 32nd are dropped silently, which is why wavSizeProblem() has to be asked
        // before a header is built.
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    void info(const char (&four)[5], const std::string& text)
    {
        id(four);
        // The size counts the NUL but not the pad byte, as RIFF has it.
        u32(text.size() + 1);
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        bytes_.push_back('\0');
        if ((text.size() + 1) & 1)
            bytes_.push_back('\0');
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// The whole file: RIFF's own header, "fmt ", the LIST and "data" with its pad.
std::uint64_t wavFileBytes(const ClipFormat& format, std::int64_t frames, const ClipTags& tags)
{
    const std::uint64_t data = dataBytes(format, frames);
    // The last term is the pad after odd audio data, for example one frame of 8-bit mono.
    // wavHeader() counts it in the RIFF size but cannot write it, as it comes after the audio.
    return 12 + (8 + 16) + (8 + infoListBytes(tags)) + (8 + data + (data & 1));
}

// The RIFF size field holds 32 bits and counts all but its chunk's 8 bytes.
constexpr std::uint64_t kLargestWavBytes = 0xFFFFFFFFull + 8;

// libsndfile's virtual I/O over a byte sink. A write to a place already sent
// (the encoder going back to its header at the end) is written again where the
// sink can, and dropped where it cannot, as it cannot be made.
struct Sink {
    ByteSink* bytes = nullptr;
    sf_count_t at = 0;  // where the next write goes
    sf_count_t end = 0; // bytes taken by the sink
    int error = 0;      // errno of the first failed write
};

sf_count_t sinkLength(void* user) { return static_cast<Sink*>(user)->end; }

sf_count_t sinkSeek(sf_count_t offset, int whence, void* user)
{
    Sink& sink = *static_cast<Sink*>(user);
    // A seek may go beyond the end; it is sinkWrite() that refuses to write there.
    const sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? sink.at + offset : sink.end + offset;
    if (to < 0)
        return -1;
    sink.at = to;
    return to;
}

// The stream is opened for writing only, and a sink offers nothing to read back.
sf_count_t sinkRead(void*, sf_count_t, void*) { return 0; }

sf_count_t sinkWrite(const void* bytes, sf_count_t count, void* user)
{
    Sink& sink = *static_cast<Sink*>(user);
    // Nothing can be put beyond the end with a hole before it.
    if (sink.at > sink.end || sink.error != 0)
        return 0;
    const char* from = static_cast<const char*>(bytes);
    // Splits the write into the part over bytes already sent and the part that is new. With end at
    // 100, at at 90 and 30 bytes to write, 10 are rewritten and 20 appended, and both positions
    // become 120.
    const sf_count_t again = std::min(count, sink.end - sink.at);
    if (again > 0 && sink.bytes->canRewrite()
        && !sink.bytes->rewrite(sink.at, from, static_cast<std::size_t>(again))) {
        sink.error = errno;
        return 0;
    }
    // Moves on even when the sink could not rewrite: the dropped bytes count as written, or the
    // encoder would take them for a failure.
    sink.at += again;
    if (count > again) {
        if (!sink.bytes->append(from + again, static_cast<std::size_t>(count - again))) {
            sink.error = errno;
            return 0;
        }
        sink.at += count - again;
        sink.end = sink.at;
    }
    return count;
}

sf_count_t sinkTell(void* user) { return static_cast<Sink*>(user)->at; }

// Used in the order open(), write() as often as needed, finish(). The encoder holds the address of
// sink_, so the object must stay where it is once opened, and the byte sink must outlive it
// because closing may still write.
class FlacOutput final : public ClipOutput {
public:
    explicit FlacOutput(ByteSink& bytes) { sink_.bytes = &bytes; }
    ~FlacOutput() override
    {
        // Reached with a handle only when finish() was not called, as that sets it to null.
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
        // The table holds nothing but callbacks; what differs between streams travels in the
        // &sink_ pointer.
        static SF_VIRTUAL_IO io{sinkLength, sinkSeek, sinkRead, sinkWrite, sinkTell};
        file_ = sf_open_virtual(&io, SFM_WRITE, &info, &sink_);
        if (!file_) {
            error_ = std::string("cannot be made as FLAC: ") + sf_strerror(nullptr);
            return false;
        }
        // Set before the first frame, since FLAC keeps its comments ahead of the audio. On failure
        // the handle stays open for the destructor to close.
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
        // Samples fill the whole 32-bit range, and libsndfile keeps the top bits the subtype
        // holds. The sink's error is tested as well, because the encoder buffers and may accept
        // every frame although an earlier block was not written.
        if (sf_writef_int(file_, frames, count) != count || sink_.error != 0)
            return failed();
        return true;
    }

    bool finish() override
    {
        // Closing flushes the last block and goes back to the header, so a full disk may show only
        // now; hence the sink's error is tested after it.
        const int closed = sf_close(file_);
        file_ = nullptr;
        if (closed != 0 || sink_.error != 0)
            return failed();
        return true;
    }

private:
    bool failed()
    {
        // The sink's errno comes first, as it names the cause where the encoder knows only that a
        // write fell short.
        error_ = sink_.error != 0 ? std::string("cannot be written: ") + std::strerror(sink_.error)
                                  : std::string("cannot be encoded as FLAC: ") + sf_strerror(file_);
        return false;
    }

    Sink sink_;
    SNDFILE* file_ = nullptr;
};

} // namespace

ClipTags clipTags(const ClipPlan& plan)
{
    ClipTags tags;
    tags.title = clipTimeText(plan.fromUs, true) + " UTC to " + clipTimeText(plan.toUs, true) + " UTC";
    // Two logs give "From <drive> <name>; <drive> <name>": the empty comment marks the first.
    for (const archive::IndexedLog& log : plan.logs)
        tags.comment += (tags.comment.empty() ? "From " : "; ") + log.drive + " " + log.name;
    if (plan.logs.empty())
        tags.comment = "From no log";
    tags.software = "VELDORAN";
    return tags;
}

DescriptorSink::DescriptorSink(int fd) : fd_(fd)
{
    // The stream may begin in the middle of a file, so its starting position is remembered. A pipe
    // has none, and with O_APPEND Linux puts even positioned writes at the end, so start_ is left
    // alone in both cases.
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    const int flags = ::fcntl(fd, F_GETFL);
    if (at >= 0 && flags >= 0 && (flags & O_APPEND) == 0)
        start_ = at;
}

bool DescriptorSink::append(const void* bytes, std::size_t size)
{
    return files::writeAll(fd_, bytes, size);
}

bool DescriptorSink::rewrite(std::int64_t offset, const void* bytes, std::size_t size)
{
    // Offsets count from the stream's first byte: with start_ at 100, offset 4 is the file's byte
    // 104.
    return files::writeAllAt(fd_, bytes, size, static_cast<off_t>(start_ + offset));
}

bool MemorySink::append(const void* bytes, std::size_t size)
{
    // What was taken is dropped before the vector would grow, so that it
    // holds about one encoder's block however long the stream.
    if (taken_ > 0 && bytes_.size() + size > bytes_.capacity()) {
        // With a capacity of 100, 90 bytes stored and 80 of them taken, appending 30 first drops
        // the 80; the 40 left fit without growing.
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(taken_));
        taken_ = 0;
    }
    const auto* from = static_cast<const std::uint8_t*>(bytes);
    bytes_.insert(bytes_.end(), from, from + size);
    return true;
}

std::size_t MemorySink::take(std::uint8_t* out, std::size_t max)
{
    const std::size_t count = std::min(max, held());
    std::memcpy(out, bytes_.data() + taken_, count);
    // Taken bytes are only skipped here, not erased, so that small takes do not shift the rest
    // each time. Once all are taken, clear() empties the vector but keeps its capacity.
    taken_ += count;
    if (taken_ == bytes_.size()) {
        bytes_.clear();
        taken_ = 0;
    }
    return count;
}

// An empty result means the clip fits. At 48000 Hz, 16 bits and two channels, 192,000 bytes a
// second, the limit is reached after about 6.2 hours.
std::string wavSizeProblem(const ClipFormat& format, std::int64_t frames, const ClipTags& tags)
{
    const std::uint64_t total = wavFileBytes(format, frames, tags);
    if (total <= kLargestWavBytes)
        return {};
    return "would be " + std::to_string(total >> 20) +
           " MiB, more than the 4 GiB a WAV file can hold: use FLAC or a shorter range";
}

std::vector<std::uint8_t> wavHeader(const ClipFormat& format, std::int64_t frames, const ClipTags& tags)
{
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
    // Bytes per second, then bytes per frame: 192,000 and 4 for 16-bit stereo at 48000 Hz.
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
    // The data size leaves the pad out, while the RIFF size above includes it.
    header.u32(dataBytes(format, frames));
    return header.bytes();
}

// Writes count * channels * width bytes; `out` must have room for them, and the pad after odd data
// is left to the caller.
void encodeWavFrames(const ClipFormat& format, const std::int32_t* frames, std::int64_t count, std::uint8_t* out)
{
    const int width = bytesPerSample(format);
    const std::size_t samples = static_cast<std::size_t>(count) * static_cast<std::size_t>(format.channels);
    for (std::size_t i = 0; i < samples; ++i) {
        const auto sample = static_cast<std::uint32_t>(frames[i]);
        if (width == 1) {
            *out++ = static_cast<std::uint8_t>((sample >> 24) ^ 0x80); // unsigned, 128 the middle
            continue;
        }
        // The sample sits in the top bits, so its highest bytes are taken, lowest of them first.
        // At 24 bits b runs from 1 to 3, and 0x12345600 becomes 56 34 12.
        for (int b = 4 - width; b < 4; ++b)
            *out++ = static_cast<std::uint8_t>(sample >> (8 * b));
    }
}

std::unique_ptr<ClipOutput> makeFlacOutput(ByteSink& sink, const ClipFormat& format, const ClipTags& tags,
                                           std::string& error)
{
    auto output = std::make_unique<FlacOutput>(sink);
    if (!output->open(format, tags)) {
        // Copied out before the return destroys the output and its message with it.
        error = output->error();
        return nullptr;
    }
    return output;
}

} // namespace clip
