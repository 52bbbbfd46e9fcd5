#pragma once
// A clip's encodings: the bytes of its WAV file, made at any place of it, and
// its frames encoded as FLAC into a byte sink, in order.
//
// WAV: RIFF "WAVE" with "fmt " (PCM), "LIST" "INFO" (INAM, ICMT, ISFT) and
// "data", every size known before the first byte; 8-bit samples unsigned, the
// others signed little-endian; a pad byte after data of odd length. FLAC:
// libsndfile, the same texts as Vorbis comments (TITLE, COMMENT, SOFTWARE...
// as libsndfile names them). On a sink that cannot go back, what the FLAC
// encoder would go back to rewrite at its end (the stream's totals and
// checksum) is left as first written: FLAC's "unknown", which every decoder
// takes.
//
// Frames are given as PieceAudio gives them: 32-bit left-justified samples,
// interleaved in the clip's channels.

#include "archive/clip/ClipEngine.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace clip {

struct ClipTags {
    std::string title;    // the range
    std::string comment;  // the source logs
    std::string software; // "VELDORAN"
};

// The texts a clip of the plan carries: its range in UTC and its logs.
ClipTags clipTags(const ClipPlan& plan);

// Where an encoder's bytes go, in the order they are made.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Takes `size` bytes after all those taken so far; false (errno set) when
    // it cannot.
    virtual bool append(const void* bytes, std::size_t size) = 0;
    // True when bytes already taken can be written again (a file; not a pipe,
    // nor memory a reader may have taken away).
    virtual bool canRewrite() const { return false; }
    // Writes bytes again from `offset` of those taken, up to at most their
    // end. Only when canRewrite(); false (errno set) when it cannot.
    virtual bool rewrite(std::int64_t offset, const void* bytes, std::size_t size)
    {
        (void)offset;
        (void)bytes;
        (void)size;
        return false;
    }
};

// A descriptor from where it stands when the sink is made. It rewrites when it
// can seek and does not append on its own (O_APPEND would put a rewrite at the
// end); a pipe takes the bytes in order only.
class DescriptorSink final : public ByteSink {
public:
    explicit DescriptorSink(int fd);
    bool append(const void* bytes, std::size_t size) override;
    bool canRewrite() const override { return start_ >= 0; }
    bool rewrite(std::int64_t offset, const void* bytes, std::size_t size) override;

private:
    int fd_;
    std::int64_t start_ = -1; // the descriptor's offset of the first byte; -1: cannot rewrite
};

// Memory that a reader takes from the front as the bytes are made.
class MemorySink final : public ByteSink {
public:
    bool append(const void* bytes, std::size_t size) override;
    // The bytes made and not yet taken.
    std::size_t held() const { return bytes_.size() - taken_; }
    // Moves up to `max` of the held bytes to `out`; how many.
    std::size_t take(std::uint8_t* out, std::size_t max);

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t taken_ = 0; // of bytes_, from its front
};

class ClipOutput {
public:
    virtual ~ClipOutput() = default;
    // False once a write failed; error() says why.
    virtual bool write(const std::int32_t* frames, std::int64_t count) = 0;
    // Writes what is still held (the FLAC's last block, its totals where the
    // sink rewrites); false on failure.
    virtual bool finish() = 0;
    const std::string& error() const { return error_; }

protected:
    std::string error_;
};

// Why a WAV of `frames` frames cannot be made ("would be 5120 MiB, more than
// the 4 GiB ..."), or "": past 4 GiB RIFF's sizes cannot describe it.
std::string wavSizeProblem(const ClipFormat& format, std::int64_t frames, const ClipTags& tags);

// A WAV clip's bytes before its audio, up to and with the "data" chunk's size;
// the audio follows them, then the pad byte when the audio's bytes are odd.
// Only for a clip wavSizeProblem() takes.
std::vector<std::uint8_t> wavHeader(const ClipFormat& format, std::int64_t frames, const ClipTags& tags);

// The bytes of one frame of a WAV clip of `format`.
inline std::int64_t wavFrameBytes(const ClipFormat& format)
{
    return std::int64_t{format.channels} * ((format.bitsPerSample + 7) / 8);
}

// `count` frames as a WAV clip's audio bytes, count * wavFrameBytes() of them.
void encodeWavFrames(const ClipFormat& format, const std::int32_t* frames, std::int64_t count, std::uint8_t* out);

// Null with `error` set when the sink cannot take the FLAC's stream header or
// the format cannot be encoded. The sink must outlive the output.
std::unique_ptr<ClipOutput> makeFlacOutput(ByteSink& sink, const ClipFormat& format, const ClipTags& tags,
                                           std::string& error);

} // namespace clip
