#pragma once
// A sound output that a test tells to fail or to play in real time, and that
// keeps what each stream was given.
//
// It keeps the contract of AudioOutput.h. By default it is a device that plays
// whatever it is given at once: a write takes every frame (up to a failure the
// test asked for), the delay is always 0, so a play through it ends as soon as
// its last frame is written, and nothing waits on a clock. Told to play in
// real time, it still takes every frame at once, but consumes them at the
// stream's rate from its first write, and reports what it has not yet
// consumed as its delay.
//
// Install it with setAudioOutputForTesting(&fake) for code that calls
// audioOutput(). Streams are used on other threads (a play's own); every
// member may be called from any thread, and the fake must outlive its streams.

#include "platform/playback/AudioOutput.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace playback {

class FakeAudioOutput final : public AudioOutput {
public:
    // One stream opened, as far as the test can see it.
    struct StreamRecord {
        Format format;
        std::string bytes; // every byte written, in order
        bool drained = false;
        bool dropped = false;
        bool closed = false;
        // Frames written and not yet consumed when the stream was closed
        // without a drop: audio the listener never heard.
        std::int64_t unheardAtClose = 0;
    };

    FakeAudioOutput();
    ~FakeAudioOutput() override;

    // --- what the device will do --------------------------------------------
    // Every later open fails with why (empty: opens succeed again).
    void failOpen(std::string why);
    // In every stream opened from now on, the write that would take the stream
    // past `frames` frames takes them up to there and the next write fails
    // with why (a negative frames: writes never fail).
    void failWritesAfter(std::int64_t frames, std::string why);
    // Every stream opened from now on consumes in real time. Once it has
    // consumed stallAtFrames it stands still for stallMs, reporting the same
    // delay, then goes on: a sound server's sink that takes its audio in
    // blocks. A negative stallAtFrames: it never stands still.
    void playInRealTime(std::int64_t stallAtFrames = -1, int stallMs = 0);

    // --- what happened ------------------------------------------------------
    std::vector<StreamRecord> streams() const;
    int openStreams() const;

    // --- AudioOutput --------------------------------------------------------
    std::unique_ptr<PcmStream> open(const Format& format, std::string& why) override;

private:
    class Stream;
    friend class Stream;
    // Where and how long a stream in real time stands still.
    struct Stall {
        std::int64_t atFrames;
        int ms;
    };

    mutable std::mutex mutex_;
    std::string openFailure_;
    std::int64_t writeLimit_ = -1;
    std::string writeFailure_;
    std::optional<Stall> realTime_; // set: streams consume in real time
    std::vector<StreamRecord> streams_;
};

} // namespace playback
