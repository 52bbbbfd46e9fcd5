// The hand-off under load: a capture thread pushes numbered samples through the
// ring into buffers that another thread keeps replacing, the way the capture
// control does. Whatever the speeds, the samples that come out are in order,
// none is repeated, and every missing one was counted as lost.

#include "platform/debug/DebugOutput.h"
#include "platform/wavein/CaptureQueue.h"
#include "platform/wavein/tests/NotificationQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace wavein::test {
namespace {

using namespace std::chrono_literals;

const HWAVEIN kHandle = reinterpret_cast<HWAVEIN>(std::uintptr_t{0x99});
constexpr std::size_t kFrameBytes = 4; // one 32-bit sample number per frame

struct StressCase {
    const char* name;
    std::chrono::microseconds producerPause; // after each chunk captured
    std::chrono::microseconds consumerPause; // after each buffer handled
    std::uint32_t samples;
};

void PrintTo(const StressCase& c, std::ostream* os)
{
    *os << c.name;
}

class CaptureHandOff : public ::testing::TestWithParam<StressCase> {};

// Consumes the buffers as the capture control does: on each return, queue a
// fresh buffer (while still running), then take the returned one's bytes.
// Buffer lengths are not whole frames, so samples straddle buffers.
struct Consumer {
    Consumer(CaptureQueue& queue, NotificationQueue& window) : queue(queue), window(window) {}

    void queueFresh()
    {
        auto header = std::make_unique<WaveHdr>();
        const std::uint32_t length = 1000 + static_cast<std::uint32_t>(lengths() % 64);
        header->data = new char[length];
        header->bufferLength = length;
        header->flags = WHDR_PREPARED;
        queue.add(header.release());
    }

    void handle(const Notification& n)
    {
        ASSERT_EQ(n.message, MM_WIM_DATA);
        if (running)
            queueFresh();
        WaveHdr* header = n.header();
        EXPECT_TRUE(header->flags & WHDR_DONE);
        EXPECT_FALSE(header->flags & WHDR_INQUEUE);
        received.append(header->data, header->bytesRecorded);
        delete[] header->data;
        delete header;
    }

    CaptureQueue& queue;
    NotificationQueue& window;
    std::minstd_rand lengths{7};
    std::atomic<bool> running{true};
    std::string received;
};

TEST_P(CaptureHandOff, samplesArriveInOrderAndEveryGapIsCounted)
{
    const StressCase& c = GetParam();
    debug::ScopedCapture debug;
    NotificationQueue window;
    CaptureQueue queue(64 * 1024, kFrameBytes, window, kHandle);
    Consumer consumer(queue, window);
    consumer.queueFresh();
    consumer.queueFresh();

    std::atomic<bool> producing{true};
    std::thread consumerThread([&] {
        while (producing.load() || window.size() > 0) {
            if (auto n = window.next(5ms)) {
                consumer.handle(*n);
                if (c.consumerPause.count())
                    std::this_thread::sleep_for(c.consumerPause);
            }
        }
    });

    std::thread producer([&] {
        std::minstd_rand chunks(11);
        std::uint32_t next = 0;
        while (next < c.samples) {
            // Chunks of 1..300 frames, like device periods of varying size.
            const std::uint32_t frames = std::min<std::uint32_t>(1 + chunks() % 300, c.samples - next);
            queue.fillBuffers();
            const std::span<char> space = queue.freeSpan();
            const std::uint32_t fit = static_cast<std::uint32_t>(space.size() / kFrameBytes);
            const std::uint32_t kept = std::min(frames, fit);
            for (std::uint32_t i = 0; i < kept; ++i) {
                const std::uint32_t number = next + i;
                std::memcpy(space.data() + i * kFrameBytes, &number, kFrameBytes);
            }
            queue.commit(kept * kFrameBytes);
            queue.drop((frames - kept) * kFrameBytes);
            next += frames;
            queue.fillBuffers();
            if (c.producerPause.count())
                std::this_thread::sleep_for(c.producerPause);
        }
    });
    producer.join();

    // The capture side is idle now; this thread takes it over to hand the
    // held samples on while the consumer still replaces buffers.
    while (queue.heldBytes() > 0) {
        queue.fillBuffers();
        std::this_thread::sleep_for(1ms);
    }
    consumer.running = false;
    producing = false;
    consumerThread.join();
    queue.reportLosses();
    queue.returnAll();
    for (const Notification& n : window.takeAll())
        consumer.handle(n);

    ASSERT_EQ(consumer.received.size() % kFrameBytes, 0u);
    const std::size_t count = consumer.received.size() / kFrameBytes;
    std::uint64_t missing = 0;
    std::int64_t previous = -1;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t number;
        std::memcpy(&number, consumer.received.data() + i * kFrameBytes, kFrameBytes);
        ASSERT_GT(static_cast<std::int64_t>(number), previous) << "sample " << i << " out of order";
        missing += static_cast<std::uint64_t>(number - previous - 1);
        previous = number;
    }
    missing += c.samples - 1 - static_cast<std::uint64_t>(previous);

    std::uint64_t reportedLost = 0;
    const std::string before = "Audio input overrun: ";
    const std::string after = " bytes lost because no buffer was queued to take them\n";
    for (const std::string& l : debug.lines()) {
        ASSERT_TRUE(l.size() > before.size() + after.size() && l.starts_with(before) && l.ends_with(after)) << l;
        reportedLost += std::stoull(l.substr(before.size(), l.size() - before.size() - after.size()));
    }
    EXPECT_EQ(missing * kFrameBytes, reportedLost);
    EXPECT_GT(count, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, CaptureHandOff,
    ::testing::Values(StressCase{"slowProducer", 50us, 0us, 200'000},
                      StressCase{"slowConsumer", 0us, 500us, 400'000},
                      StressCase{"noLimit", 0us, 0us, 2'000'000}),
    [](const ::testing::TestParamInfo<StressCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace wavein::test
