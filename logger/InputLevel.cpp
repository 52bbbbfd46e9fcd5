#include "logger/InputLevel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace logger {

bool InputLevel::setFormat(std::uint32_t samplesPerSec, std::uint16_t bitsPerSample, std::uint16_t channels)
{
    const bool known = (bitsPerSample == 8 || bitsPerSample == 16) && channels > 0 && samplesPerSec > 0;
    samplesPerSec_ = known ? samplesPerSec : 0;
    bitsPerSample_ = known ? bitsPerSample : 0;
    frameBytes_ = known ? std::size_t(bitsPerSample / 8) * channels : 0;
    fullScale_ = bitsPerSample == 8 ? 128 : 32768;
    // Above the threshold means a magnitude above fullScale x 10^(-60/20): 32.768
    // for 16 bits, so 33 and more; 0.128 for 8 bits, so any step off silence.
    silentMagnitude_ = magnitudeAt(fullScale_, kSilenceThresholdDbfs);
    quietMagnitude_ = magnitudeAt(fullScale_, quietLevelDbfs_);
    framesPerTenth_ = std::max<std::size_t>(1, samplesPerSec_ / kTenths);
    partial_.assign(frameBytes_, 0);
    reset();
    return known;
}

void InputLevel::reset()
{
    std::fill(std::begin(tenths_), std::end(tenths_), 0u);
    nextTenth_ = 0;
    current_ = 0;
    currentFrames_ = 0;
    silentFrames_ = 0;
    quietFrames_ = 0;
    framesFed_ = 0;
    partialBytes_ = 0;
}

std::uint32_t InputLevel::magnitudeAt(double fullScale, double dbfs)
{
    return static_cast<std::uint32_t>(std::floor(fullScale * std::pow(10.0, dbfs / 20.0)));
}

void InputLevel::setQuietLevel(double dbfs)
{
    quietLevelDbfs_ = std::clamp(dbfs, kSilenceDbfs, 0.0);
    quietMagnitude_ = magnitudeAt(fullScale_, quietLevelDbfs_);
}

void InputLevel::feed(const std::uint8_t* bytes, std::size_t count)
{
    if (frameBytes_ == 0 || count == 0)
        return;
    // A frame may be split between two calls. With 4-byte frames, 10 bytes give 2 frames and keep
    // 2 bytes; 5 more complete the third frame and leave 3 waiting.
    if (partialBytes_ > 0) {
        const std::size_t fill = std::min(count, frameBytes_ - partialBytes_);
        std::copy(bytes, bytes + fill, partial_.begin() + static_cast<std::ptrdiff_t>(partialBytes_));
        partialBytes_ += fill;
        bytes += fill;
        count -= fill;
        if (partialBytes_ < frameBytes_)
            return;
        take(partial_.data(), 1);
        partialBytes_ = 0;
    }
    const std::size_t frames = count / frameBytes_;
    take(bytes, frames);
    partialBytes_ = count - frames * frameBytes_;
    std::copy(bytes + frames * frameBytes_, bytes + count, partial_.begin());
}

void InputLevel::take(const std::uint8_t* bytes, std::size_t frames)
{
    while (frames > 0) {
        const std::size_t n = std::min(frames, framesPerTenth_ - currentFrames_);
        const Span span = measure(bytes, n);
        current_ = std::max(current_, span.loudest);
        silentFrames_ = span.silentTail == n ? silentFrames_ + n : span.silentTail;
        quietFrames_ = span.quietTail == n ? quietFrames_ + n : span.quietTail;
        framesFed_ += n;
        currentFrames_ += n;
        if (currentFrames_ == framesPerTenth_) {
            tenths_[nextTenth_] = current_;
            nextTenth_ = (nextTenth_ + 1) % kTenths;
            current_ = 0;
            currentFrames_ = 0;
        }
        bytes += n * frameBytes_;
        frames -= n;
    }
}

namespace {

// The magnitude of the loudest of `samples` samples of `bits` bits, in loops
// without branches over samples of their own size, which the compiler turns
// into vector code (a tenth of a second costs about as much as copying it).
std::uint32_t loudestOf(const std::uint8_t* bytes, std::size_t samples, std::uint16_t bits)
{
    int highest = 0;
    int lowest = 0;
    if (bits == 8) {
        std::uint8_t high = 128;
        std::uint8_t low = 128;
        for (std::size_t i = 0; i < samples; ++i) {
            high = std::max(high, bytes[i]);
            low = std::min(low, bytes[i]);
        }
        highest = int(high) - 128;
        lowest = int(low) - 128;
    } else if constexpr (std::endian::native == std::endian::little) {
        std::int16_t high = 0;
        std::int16_t low = 0;
        for (std::size_t i = 0; i < samples; ++i) {
            std::int16_t s;
            std::memcpy(&s, bytes + 2 * i, 2);
            high = std::max(high, s);
            low = std::min(low, s);
        }
        highest = high;
        lowest = low;
    } else {
        for (std::size_t i = 0; i < samples; ++i) {
            const int s = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
            highest = std::max(highest, s);
            lowest = std::min(lowest, s);
        }
    }
    return static_cast<std::uint32_t>(std::max(highest, -lowest));
}

} // namespace

InputLevel::Span InputLevel::measure(const std::uint8_t* bytes, std::size_t frames) const
{
    // The loudest sample first; only a span that holds a sound is searched
    // again, from its end, for its last one, which in sound lies near the end.
    const std::size_t samples = frames * frameBytes_ / (bitsPerSample_ / 8);
    Span span;
    span.loudest = loudestOf(bytes, samples, bitsPerSample_);
    span.silentTail = span.loudest > silentMagnitude_ ? tailAtOrBelow(bytes, frames, silentMagnitude_) : frames;
    span.quietTail = span.loudest > quietMagnitude_ ? tailAtOrBelow(bytes, frames, quietMagnitude_) : frames;
    return span;
}

std::uint64_t InputLevel::tailAtOrBelow(const std::uint8_t* bytes, std::size_t frames, std::uint32_t limit) const
{
    const std::size_t sampleBytes = bitsPerSample_ / 8;
    const auto magnitude = [&](std::size_t i) {
        const int s = bitsPerSample_ == 8 ? int(bytes[i]) - 128
                                          : static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        return static_cast<std::uint32_t>(s < 0 ? -s : s);
    };
    const std::size_t samples = frames * frameBytes_ / sampleBytes;
    const std::size_t channels = samples / frames;
    // Back from the end a block at a time: the last block sample by sample
    // (in sound the loud sample is near the end), each one before measured
    // whole first and searched only when it holds one above the limit, so a
    // search that reads far back (a click, then a level between the two
    // limits) costs about what measuring costs, not a branch a sample.
    constexpr std::size_t kBlock = 256;
    for (std::size_t end = samples; end > 0;) {
        const std::size_t begin = end > kBlock ? end - kBlock : 0;
        if (end == samples || loudestOf(bytes + begin * sampleBytes, end - begin, bitsPerSample_) > limit) {
            for (std::size_t i = end; i-- > begin;) {
                if (magnitude(i) > limit)
                    return frames - 1 - i / channels;
            }
        }
        end = begin;
    }
    return frames;
}

// Covers the closed slots and the one still filling, so a new peak shows at once. For 16 bits,
// 16384 gives about -6.02 and 32768 gives 0; a peak of 0 returns early because its logarithm is
// not finite.
double InputLevel::peakDbfs() const
{
    std::uint32_t loudest = current_;
    for (const std::uint32_t tenth : tenths_)
        loudest = std::max(loudest, tenth);
    if (loudest == 0 || fullScale_ == 0)
        return kSilenceDbfs;
    return std::max(kSilenceDbfs, 20.0 * std::log10(double(loudest) / fullScale_));
}

std::uint32_t InputLevel::silentSeconds() const
{
    if (samplesPerSec_ == 0)
        return 0;
    // Whole seconds, rounded down: 12000 quiet frames at 8000 per second count as 1.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(silentFrames_ / samplesPerSec_, UINT32_MAX));
}

double InputLevel::quietSeconds() const
{
    return samplesPerSec_ == 0 ? 0.0 : double(quietFrames_) / samplesPerSec_;
}

} // namespace logger
