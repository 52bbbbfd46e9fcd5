#pragma once
// A clip's encoders: its frames as the bytes of a WAV or a FLAC file, written
// to a descriptor in order, so that a pipe can take them.
//
// WAV: RIFF "WAVE" with "fmt " (PCM), "LIST" "INFO" (INAM, ICMT, ISFT) and
// "data", every size known before the first byte; 8-bit samples unsigned, the
// others signed little-endian. FLAC: libsndfile, the same texts as Vorbis
// comments (TITLE, COMMENT, SOFTWARE... as libsndfile names them). On a
// descriptor that cannot seek, what the FLAC encoder would go back to rewrite
// at its end (the stream's totals and checksum) is left as first written:
// FLAC's "unknown", which every decoder takes.
//
// Frames are given as PieceAudio gives them: 32-bit left-justified samples,
// interleaved in the clip's channels.

#include "archive/clip/ClipEngine.h"

#include <cstdint>
#include <memory>
#include <string>

namespace clip {

struct ClipTags {
    std::string title;    // the range
    std::string comment;  // the source logs
    std::string software; // "VELDORAN"
};

class ClipOutput {
public:
    virtual ~ClipOutput() = default;
    // False once a write failed; error() says why.
    virtual bool write(const std::int32_t* frames, std::int64_t count) = 0;
    // True when the output takes a WAVE log's data bytes of the clip's format
    // as they are (PieceAudio::readRaw), through writeRaw.
    virtual bool takesRaw() const { return false; }
    virtual bool writeRaw(const std::uint8_t* bytes, std::int64_t count)
    {
        (void)bytes;
        (void)count;
        error_ = "takes no frames as a log holds them";
        return false;
    }
    // Writes what is still held (the FLAC's last block); false on failure.
    virtual bool finish() = 0;
    const std::string& error() const { return error_; }

protected:
    std::string error_;
};

// Why a WAV of `frames` frames cannot be made ("would be 5120 MiB, more than
// the 4 GiB ..."), or "": past 4 GiB RIFF's sizes cannot describe it.
std::string wavSizeProblem(const ClipFormat& format, std::int64_t frames, const ClipTags& tags);

// Null with `error` set when the descriptor cannot take the start (the WAV's
// header, the FLAC's stream header) or the format cannot be encoded.
std::unique_ptr<ClipOutput> makeWavOutput(int fd, const ClipFormat& format, std::int64_t frames, const ClipTags& tags,
                                          std::string& error);
std::unique_ptr<ClipOutput> makeFlacOutput(int fd, const ClipFormat& format, const ClipTags& tags,
                                           std::string& error);

// Writes all of `bytes` to `fd` (a pipe takes them in parts); false with errno
// set when it cannot.
bool writeAll(int fd, const void* bytes, std::size_t size);

} // namespace clip
