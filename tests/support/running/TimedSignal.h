#pragma once
// A signal whose time is known, played into a null sink of the test's own
// (NullSink: the server's shared `veldoran_output` would sum it with what other
// tests play), so that a test recording the sink's monitor can tell when each
// recorded frame was played.
//
// The signal is the counter of the capture tests, 44100 Hz, 16 bits, stereo:
// frame n holds n & 0xFFFF left and n >> 16 right. A thread of its own writes
// it through libpulse-simple with a buffer of about 50 ms. After each write the stream's
// latency says when the last frame written will be played; each write thus
// gives an estimate of when frame 0 was, and once the playback has settled
// their median is the time of frame 0; its precision is their largest
// distance from it and half the longest time a question of the latency took. Later estimates that stray from it mean the playback broke off
// (the writer was late and the sink played silence): the frames' times are
// then no longer known, and broken() says so.
//
// Start it before the recording: an idle monitor starts late.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace apptest {

class TimedSignal {
public:
    static constexpr std::uint32_t kRate = 44100;

    // Plays into `sink` of the server in $PULSE_SERVER; `seconds` of the
    // counter, then it ends.
    TimedSignal(int seconds, std::string sink);
    ~TimedSignal();
    TimedSignal(const TimedSignal&) = delete;
    TimedSignal& operator=(const TimedSignal&) = delete;

    // Empty while it plays (or has played) as it should; else why not.
    std::string problem() const;

    // When frame 0 reached the sink by the wall clock, microseconds since
    // 1970, and the precision of that (±, microseconds); nullopt until the
    // playback has settled (about half a second) or when it failed.
    struct FrameZero {
        std::int64_t unixMicros = 0;
        std::int64_t precisionMicros = 0;
    };
    std::optional<FrameZero> frameZero() const;
    // Waits up to `timeoutMs` for frameZero().
    std::optional<FrameZero> waitForFrameZero(int timeoutMs = 5000) const;
    // True once the playback broke off after frame 0's time was settled.
    bool broken() const { return broken_.load(); }

    // The counter value of a frame of 16-bit stereo.
    static std::uint32_t counterOf(std::int16_t left, std::int16_t right);

private:
    void play(int seconds);
    void fail(const std::string& why);

    const std::string sink_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> broken_{false};
    mutable std::mutex mutex_;
    std::optional<FrameZero> frameZero_; // guarded by mutex_
    std::string problem_;                // guarded by mutex_
    std::thread thread_;
};

} // namespace apptest
