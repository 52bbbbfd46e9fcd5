#include "tests/support/running/TimedSignal.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace apptest {
namespace {

// A write is 5 ms of the counter; the server is asked for about 50 ms of
// buffer in all. A writer held up for less than that (a busy machine running
// tests side by side) does not break the signal off. More buffer would not
// cost the estimate's precision but its truth: a null sink renders ahead by
// about the latency its streams ask for, and its monitor gives each frame
// that much before the stream's latency says it is played (a quarter of the
// buffer: about 2 ms with 20 ms, 7 ms with 50 ms, 25 ms with 100 ms).
constexpr std::uint32_t kFramesPerWrite = TimedSignal::kRate / 200;
constexpr std::uint32_t kTargetBytes = TimedSignal::kRate / 20 * 4;
// The estimates of frame 0 taken into its time: those of the writes from a
// tenth of a second (the stream has begun playing) to half a second.
constexpr std::size_t kFirstSettledWrite = 20;
constexpr std::size_t kLastSettledWrite = 100;
// A later estimate this much later than frame 0's time (and its precision)
// means the sink played something else in between.
constexpr std::int64_t kBreakMicros = 5000;

std::int64_t wallClockMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

TimedSignal::TimedSignal(int seconds, std::string sink) : sink_(std::move(sink))
{
    thread_ = std::thread([this, seconds] { play(seconds); });
}

TimedSignal::~TimedSignal()
{
    stop_.store(true);
    thread_.join();
}

std::string TimedSignal::problem() const
{
    std::lock_guard lock(mutex_);
    return problem_;
}

std::optional<TimedSignal::FrameZero> TimedSignal::frameZero() const
{
    std::lock_guard lock(mutex_);
    return frameZero_;
}

std::optional<TimedSignal::FrameZero> TimedSignal::waitForFrameZero(int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds{timeoutMs};
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto zero = frameZero())
            return zero;
        if (!problem().empty())
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds{10});
    }
    return frameZero();
}

std::uint32_t TimedSignal::counterOf(std::int16_t left, std::int16_t right)
{
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(left)) |
           static_cast<std::uint32_t>(static_cast<std::uint16_t>(right)) << 16;
}

void TimedSignal::fail(const std::string& why)
{
    std::lock_guard lock(mutex_);
    if (problem_.empty())
        problem_ = why;
}

void TimedSignal::play(int seconds)
{
    if (!std::getenv("PULSE_SERVER")) {
        fail("no private sound server (PULSE_SERVER is not set)");
        return;
    }
    const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 2};
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = kTargetBytes;
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "veldoran timed signal", PA_STREAM_PLAYBACK, sink_.c_str(),
                                      "counter", &spec, nullptr, &attr, &error);
    if (!stream) {
        fail(std::string("the signal cannot play: ") + pa_strerror(error));
        return;
    }
    std::vector<std::int16_t> samples(2 * kFramesPerWrite);
    std::vector<std::int64_t> estimates;
    std::optional<FrameZero> settled;
    std::int64_t longestQuestion = 0;
    const std::uint64_t lastFrame = std::uint64_t{kRate} * static_cast<std::uint64_t>(seconds);
    for (std::uint64_t next = 0; next < lastFrame && !stop_.load();) {
        for (std::uint32_t i = 0; i < kFramesPerWrite; ++i) {
            const std::uint64_t n = next + i;
            samples[2 * i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(n & 0xFFFF));
            samples[2 * i + 1] = static_cast<std::int16_t>(static_cast<std::uint16_t>(n >> 16));
        }
        if (pa_simple_write(stream, samples.data(), samples.size() * sizeof samples[0], &error) < 0) {
            fail(std::string("the signal's write failed: ") + pa_strerror(error));
            break;
        }
        next += kFramesPerWrite;
        const std::int64_t asked = wallClockMicros();
        const pa_usec_t latency = pa_simple_get_latency(stream, &error);
        const std::int64_t answered = wallClockMicros();
        if (latency == static_cast<pa_usec_t>(-1))
            continue;
        // The frame before `next` is played `latency` after the question,
        // which lies somewhere between the two readings of the clock.
        const std::int64_t zero = (asked + answered) / 2 + static_cast<std::int64_t>(latency) -
                                  static_cast<std::int64_t>((next - 1) * 1'000'000 / kRate);
        const std::size_t write = static_cast<std::size_t>(next / kFramesPerWrite);
        if (write >= kFirstSettledWrite && write <= kLastSettledWrite) {
            estimates.push_back(zero);
            longestQuestion = std::max(longestQuestion, answered - asked);
        }
        if (write == kLastSettledWrite && !estimates.empty()) {
            std::vector<std::int64_t> sorted = estimates;
            std::sort(sorted.begin(), sorted.end());
            const std::int64_t median = sorted[sorted.size() / 2];
            const std::int64_t spread = std::max(median - sorted.front(), sorted.back() - median);
            settled = FrameZero{median, spread + (longestQuestion + 1) / 2};
            std::lock_guard lock(mutex_);
            frameZero_ = settled;
        } else if (settled && zero > settled->unixMicros + settled->precisionMicros + kBreakMicros) {
            broken_.store(true);
        }
    }
    pa_simple_free(stream);
}

} // namespace apptest
