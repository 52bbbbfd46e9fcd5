#pragma once
// Drives a wave-input device the way the capture control does: two buffers
// queued at start; on each returned buffer, a fresh one is queued first (while
// recording) and then the returned one is unprepared, its bytes taken and the
// buffer freed; stop resets and closes, and the buffers returned by the reset
// are handled afterwards from the queue of notifications. Outage edges are
// taken as they are posted.

#include "platform/wavein/tests/NotificationQueue.h"
#include "platform/wavein/WaveInput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wavein::test {

class Recorder {
public:
    Recorder(WaveInput& input, std::uint32_t bufferBytes) : input_(input), bufferBytes_(bufferBytes) {}

    ~Recorder()
    {
        if (handle_) {
            input_.reset(handle_);
            input_.close(handle_);
        }
    }

    MMRESULT open(const WaveFormatEx& format)
    {
        return input_.open(&handle_, WAVE_MAPPER, format, &window_, 0, CALLBACK_WINDOW);
    }

    // Queues two buffers and starts, as a recording starts.
    void start()
    {
        queueBuffer();
        queueBuffer();
        recording_ = true;
        ASSERT_EQ(input_.start(handle_), MMSYSERR_NOERROR);
    }

    void queueBuffer()
    {
        auto buffer = std::make_unique<Buffer>(bufferBytes_);
        WaveHdr* header = &buffer->header;
        ASSERT_EQ(input_.prepareHeader(handle_, header, sizeof(WaveHdr)), MMSYSERR_NOERROR);
        ASSERT_EQ(input_.addBuffer(handle_, header, sizeof(WaveHdr)), MMSYSERR_NOERROR);
        buffers_.emplace(header, std::move(buffer));
    }

    // Handles notifications as they come, for `duration`.
    void run(std::chrono::milliseconds duration)
    {
        const auto until = std::chrono::steady_clock::now() + duration;
        for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
            if (auto n = window_.next(std::chrono::duration_cast<std::chrono::milliseconds>(until - now)))
                handle(*n);
        }
    }

    // Stops and closes, then handles every notification left.
    void stop()
    {
        recording_ = false;
        EXPECT_EQ(input_.reset(handle_), MMSYSERR_NOERROR);
        EXPECT_EQ(input_.close(handle_), MMSYSERR_NOERROR);
        handle_ = nullptr;
        for (const Notification& n : window_.takeAll())
            handle(n);
        EXPECT_TRUE(buffers_.empty()) << buffers_.size() << " buffers never came back";
    }

    // Resets without closing; the returned buffers are handled.
    void reset()
    {
        recording_ = false;
        EXPECT_EQ(input_.reset(handle_), MMSYSERR_NOERROR);
        for (const Notification& n : window_.takeAll())
            handle(n);
    }

    HWAVEIN handle() const { return handle_; }
    NotificationQueue& window() { return window_; }
    const std::string& captured() const { return captured_; }
    // bytesRecorded of each buffer returned, in order.
    const std::vector<std::uint32_t>& returned() const { return returned_; }
    // When each was handled, in the same order.
    const std::vector<std::chrono::steady_clock::time_point>& returnedAt() const { return returnedAt_; }
    // The outage edges taken, in order.
    const std::vector<InputOutage>& outages() const { return outages_; }
    int opens() const { return opens_; }
    int closes() const { return closes_; }

private:
    struct Buffer {
        explicit Buffer(std::uint32_t bytes) : data(bytes, '\0')
        {
            header.data = data.data();
            header.bufferLength = bytes;
        }
        std::string data;
        WaveHdr header;
    };

    void handle(const Notification& n)
    {
        if (n.message == MM_WIM_OPEN) {
            ++opens_;
            return;
        }
        if (n.message == MM_WIM_CLOSE) {
            ++closes_;
            return;
        }
        if (n.message == MM_WIM_OUTAGE) {
            InputOutage outage;
            while (handle_ && input_.takeOutage(handle_, &outage) == MMSYSERR_NOERROR &&
                   outage.kind != InputOutage::Kind::None)
                outages_.push_back(outage);
            return;
        }
        ASSERT_EQ(n.message, MM_WIM_DATA);
        const auto it = buffers_.find(n.header());
        ASSERT_NE(it, buffers_.end()) << "a buffer came back that was not queued, or came back twice";
        if (recording_)
            queueBuffer();
        WaveHdr& header = it->second->header;
        EXPECT_EQ(header.flags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
        if (handle_) {
            EXPECT_EQ(input_.unprepareHeader(handle_, &header, sizeof(WaveHdr)), MMSYSERR_NOERROR);
        }
        returned_.push_back(header.bytesRecorded);
        returnedAt_.push_back(std::chrono::steady_clock::now());
        captured_.append(header.data, header.bytesRecorded);
        buffers_.erase(it);
    }

    WaveInput& input_;
    const std::uint32_t bufferBytes_;
    NotificationQueue window_;
    HWAVEIN handle_ = nullptr;
    bool recording_ = false;
    std::map<const WaveHdr*, std::unique_ptr<Buffer>> buffers_;
    std::string captured_;
    std::vector<std::uint32_t> returned_;
    std::vector<std::chrono::steady_clock::time_point> returnedAt_;
    std::vector<InputOutage> outages_;
    int opens_ = 0;
    int closes_ = 0;
};

inline WaveFormatEx pcmFormat(std::uint32_t rate, std::uint16_t bits, std::uint16_t channels)
{
    WaveFormatEx f;
    f.formatTag = WAVE_FORMAT_PCM;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.bitsPerSample = bits;
    f.blockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    f.avgBytesPerSec = rate * f.blockAlign;
    return f;
}

} // namespace wavein::test
