#pragma once
// A clip as a stream of bytes that a reader pulls, for a door that cannot
// take a file or a descriptor: the web archive's audio route, which answers a
// browser's Range requests by reading the clip from any byte.
//
// The bytes are exactly those writeClip would write for the same plan and
// format, whichever byte a reading starts from: writeClip is itself written
// over this stream, so there is one way a clip's bytes are made.
//
// WAV: size() is known before the first byte (the header says it), and
// seek() goes to any byte: the header's bytes are made again, the audio from
// the frame that holds the byte (a log in the clip's own format, or one that
// needs no other rate, is read from that frame; one that is resampled is run
// from its piece's start, so that the resampler's output is the same).
// FLAC: size() is -1 (known only at its end) and the stream is read once from
// its start; seek() to any byte but the next is refused. The stream's totals
// and checksum are FLAC's "unknown", as on a descriptor that cannot seek.
//
// Memory stays flat whatever the clip's length: audio is made a block at a
// time, as read() asks for it. One object is used by one thread at a time;
// it only ever reads the logs.

#include "archive/clip/ClipEngine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace clip {

class ClipStream {
public:
    // The plan's clip in `format`. Not ok() (error() says why, in the words
    // writeClip gives) for a plan writeClip refuses: a reversed or empty
    // range, no log in it, a WAV past the 4 GiB RIFF can describe.
    ClipStream(ClipPlan plan, OutputFormat format);
    ~ClipStream();
    ClipStream(const ClipStream&) = delete;
    ClipStream& operator=(const ClipStream&) = delete;

    bool ok() const;
    const std::string& error() const;

    // The whole clip's bytes; -1 when not known before its end (FLAC).
    std::int64_t size() const;
    // The byte the next read() gives.
    std::int64_t position() const;
    // Makes `byte` the next one read. False (position unchanged) when it is
    // past size() or, for FLAC, not position(). size() itself is allowed: the
    // next read gives nothing.
    bool seek(std::int64_t byte);

    // Up to `max` of the next bytes into `out`; 0 at the end; -1 when the
    // stream failed (error() says why; it stays failed).
    std::int64_t read(std::uint8_t* out, std::int64_t max);

    // The plan's gaps, and those met in the logs read so far (a log gone or
    // shorter than its header since the plan was made).
    const std::vector<ClipGap>& gaps() const;
    // The plan the stream was made of.
    const ClipPlan& plan() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace clip
