#include "platform/wavein/StreamFrames.h"

#include <atomic>
#include <chrono>

namespace wavein {
namespace {

std::uint64_t newStreamId()
{
    // One counter for the process: every backend's streams, the fake's too,
    // so that no two streams of a run share an identifier.
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

void StreamFrames::beginStream()
{
    stream_ = newStreamId();
    origin_ = 0;
    originKnown_ = false;
    read_ = 0;
}

void StreamFrames::setOrigin(std::int64_t unixMicros)
{
    origin_ = unixMicros;
    originKnown_ = true;
}

void StreamFrames::read(std::uint64_t frames, std::uint64_t held)
{
    read_ += frames;
    if (pending_ && held > 0)
        noteFirst(held);
}

void StreamFrames::restart(std::uint64_t held)
{
    {
        std::lock_guard lock(mutex_);
        first_.reset();
    }
    pending_ = true;
    if (held > 0)
        noteFirst(held);
}

void StreamFrames::noteFirst(std::uint64_t held)
{
    pending_ = false;
    const std::uint64_t frame = read_ >= held ? read_ - held : 0;
    const StreamFrame first{timeOf(origin_, frame, samplesPerSec_), stream_, frame};
    std::lock_guard lock(mutex_);
    first_ = first;
}

std::optional<StreamFrame> StreamFrames::first() const
{
    std::lock_guard lock(mutex_);
    return first_;
}

std::int64_t StreamFrames::timeOf(std::int64_t originMicros, std::uint64_t frame, std::uint32_t samplesPerSec)
{
    const std::uint64_t rate = samplesPerSec ? samplesPerSec : 1;
    // Whole seconds apart from the rest, so that no product overflows in a
    // stream of any length.
    const std::uint64_t seconds = frame / rate;
    const std::uint64_t rest = frame % rate;
    return originMicros + static_cast<std::int64_t>(seconds * 1'000'000 + (rest * 1'000'000 + rate / 2) / rate);
}

std::int64_t wallClockMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace wavein
