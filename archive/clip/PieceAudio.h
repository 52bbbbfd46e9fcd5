#pragma once
// One piece of a clip's plan as audio in the clip's format, read block by block
// so that memory does not grow with the piece's length.
//
// Samples are 32-bit, left-justified (libsndfile's int frames): an 8-bit
// log's sample s is (s - 128) << 24 and a 16-bit one's s << 16, so that taking
// the top bits for the output's width widens exactly. A mono log in a clip of
// more channels gives its one channel to each; a log at another rate goes
// through libsoxr. Whatever the log gives, the piece is exactly its planned
// length: audio the log does not give (gone, truncated, a header that says more
// than the file holds, another format than planned) is silence in its place,
// and missing() says from which output frame and why.

#include "archive/clip/ClipEngine.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace archive {
class LogSoundFile;
}

namespace clip {

class PieceAudio {
public:
    // `log` is the plan's log of the piece; `format` the clip's.
    PieceAudio(const archive::IndexedLog& log, const ClipPiece& piece, const ClipFormat& format);
    ~PieceAudio();
    PieceAudio(const PieceAudio&) = delete;
    PieceAudio& operator=(const PieceAudio&) = delete;

    // The next min(frames, what is left) frames of the piece into `out`
    // (frames * channels samples, interleaved); returns how many.
    std::int64_t read(std::int32_t* out, std::int64_t frames);

    // True when the log is a PCM WAVE file in the clip's own format (rate,
    // bits and channels): its frames then go into a WAV clip as the file holds
    // them, with nothing decoded and encoded again.
    bool copiesRaw() const { return raw_; }
    // As read(), into `out` as a WAV clip's data bytes (8-bit unsigned, else
    // signed little-endian, frames * channels * bytes per sample); silence
    // where the log gives nothing. Only when copiesRaw(); one piece is read
    // by one of read() and readRaw() only.
    std::int64_t readRaw(std::uint8_t* out, std::int64_t frames);

    struct Missing {
        std::int64_t fromFrame = 0; // within the piece
        std::string why;
    };
    // Set once the log failed to give what the plan needs.
    const std::optional<Missing>& missing() const { return missing_; }

private:
    struct Converter;

    std::int64_t readLog(std::int32_t* out, std::int64_t frames); // in the clip's channels
    std::int64_t readConverted(std::int32_t* out, std::int64_t frames);
    void fail(std::int64_t atFrame, std::string why);

    const archive::IndexedLog& log_;
    ClipPiece piece_;
    ClipFormat format_;
    std::unique_ptr<archive::LogSoundFile> file_;
    std::unique_ptr<Converter> converter_;
    std::int64_t done_ = 0;        // output frames given
    std::int64_t logLeft_ = 0;     // log frames still to read
    std::vector<std::int32_t> logBlock_;
    std::optional<Missing> missing_;
    bool raw_ = false;
};

} // namespace clip
