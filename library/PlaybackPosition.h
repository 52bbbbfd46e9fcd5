#pragma once
// The frame a listener hears, followed from the device's own measurements.
//
// Each measurement is the frames written to the device less the delay it
// reports. Between measurements the position moves on with the clock
// while the device runs, from the first measurement that shows the device
// consuming (so that a sink's start-up latency is not counted as heard). Some
// devices report their delay in steps: a sound server's null sink, or any sink
// that takes audio in large blocks, holds the delay still for up to a second
// and then drops it. So a measurement only ever moves the position forward:
// the position never goes back, does not stall with such a device, and never
// passes the frames written.
//
// Not thread-safe; FilePlayback guards it.

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace library {

class PlaybackPosition {
public:
    using Clock = std::chrono::steady_clock;

    PlaybackPosition(std::int64_t startFrame, int sampleRate, Clock::time_point now)
        : startFrame_(startFrame), frame_(startFrame), writtenEnd_(startFrame), at_(now), sampleRate_(sampleRate)
    {
    }

    // A measurement at now: measuredFrame heard, writtenEnd written, and
    // whether the device is running (so that the position moves on until the
    // next measurement).
    void measure(std::int64_t measuredFrame, std::int64_t writtenEnd, bool running, Clock::time_point now)
    {
        writtenEnd_ = std::max(writtenEnd, writtenEnd_);
        frame_ = std::min(std::max(at(now), measuredFrame), writtenEnd_);
        at_ = now;
        consumed_ = consumed_ || measuredFrame > startFrame_;
        running_ = running;
    }

    std::int64_t at(Clock::time_point now) const
    {
        if (!running_ || !consumed_ || now <= at_)
            return frame_;
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - at_).count();
        return std::min(frame_ + elapsed * sampleRate_ / 1'000'000, writtenEnd_);
    }

    std::int64_t writtenEnd() const { return writtenEnd_; }

private:
    std::int64_t startFrame_;
    std::int64_t frame_;
    std::int64_t writtenEnd_;
    Clock::time_point at_;
    int sampleRate_;
    bool running_ = false;
    bool consumed_ = false; // a measurement has shown the device consuming
};

} // namespace library
