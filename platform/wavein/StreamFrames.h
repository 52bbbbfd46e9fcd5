#pragma once
// Where a device's captured frames lie in time: the unbroken stream they
// belong to, the wall-clock time of that stream's frame 0, and the first frame
// the handle delivered since its last start (WaveInput::firstFrameTime).
//
// The first frame delivered since a start is the oldest frame held at the
// first moment after the start that anything is held: frames leave the hold
// only into the caller's buffers, in order, and a start either empties the
// hold or goes on with a stream whose held frames are the next ones. So it is
// found where frames come in, not where they go out, and it is known before
// any buffer that holds it is returned.
//
// Two sides, as CaptureQueue's: the capture side (beginStream, setOrigin,
// read) is the capture thread's while capture runs and the caller's once it
// has stopped; restart is the caller's, with the capture side idle; first()
// may be called from the caller's thread at any time. Nothing allocates, and
// the capture side never waits beyond a lock held to copy three numbers, once
// per start.

#include "platform/wavein/WaveInput.h"

#include <cstdint>
#include <mutex>
#include <optional>

namespace wavein {

class StreamFrames {
public:
    explicit StreamFrames(std::uint32_t samplesPerSec) : samplesPerSec_(samplesPerSec ? samplesPerSec : 1) {}

    // --- capture side --------------------------------------------------------

    // A new stream: the next frame read is its frame 0, of a time not known
    // yet. Its identifier is new to the process.
    void beginStream();
    bool originKnown() const { return originKnown_; }
    // The wall-clock time of the stream's frame 0, before its first frame is
    // read; kept for the stream's life.
    void setOrigin(std::int64_t unixMicros);
    // The frames of the stream read so far (held, delivered or dropped).
    std::uint64_t framesRead() const { return read_; }
    // `frames` more were read; `held` frames are held now, oldest first.
    void read(std::uint64_t frames, std::uint64_t held);

    // --- caller's side -------------------------------------------------------

    // A start: the first frame delivered from now on is noted afresh. `held`
    // frames of the current stream wait already (a stream that goes on).
    void restart(std::uint64_t held);
    // The first frame delivered since the last restart, once it is known.
    std::optional<StreamFrame> first() const;

    // The wall-clock time of `frame` of a stream whose frame 0 was at
    // `originMicros`, rounded to the microsecond.
    static std::int64_t timeOf(std::int64_t originMicros, std::uint64_t frame, std::uint32_t samplesPerSec);

private:
    void noteFirst(std::uint64_t held);

    const std::uint32_t samplesPerSec_;
    // Capture side.
    std::uint64_t stream_ = 0;
    std::int64_t origin_ = 0;
    bool originKnown_ = false;
    std::uint64_t read_ = 0;
    bool pending_ = false;

    mutable std::mutex mutex_;
    std::optional<StreamFrame> first_; // guarded by mutex_
};

// The wall clock now, in microseconds since 1970-01-01 00:00 UTC.
std::int64_t wallClockMicros();

} // namespace wavein
