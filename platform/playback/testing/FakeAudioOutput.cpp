#include "platform/playback/testing/FakeAudioOutput.h"

#include <poll.h>

#include <algorithm>
#include <utility>

namespace playback {

class FakeAudioOutput::Stream final : public PcmStream {
public:
    Stream(FakeAudioOutput& owner, std::size_t index, std::size_t frameBytes, std::int64_t limit, std::string failure)
        : owner_(owner), index_(index), frameBytes_(frameBytes), limit_(limit), failure_(std::move(failure))
    {
    }

    ~Stream() override
    {
        const std::lock_guard lock(owner_.mutex_);
        record().closed = true;
    }

    std::int64_t write(const void* frames, std::int64_t count, std::string& why) override
    {
        if (limit_ >= 0 && written_ >= limit_) {
            why = failure_;
            return -1;
        }
        const std::int64_t taken = limit_ >= 0 ? std::min(count, limit_ - written_) : count;
        const std::lock_guard lock(owner_.mutex_);
        record().bytes.append(static_cast<const char*>(frames), static_cast<std::size_t>(taken) * frameBytes_);
        written_ += taken;
        return taken;
    }

    // The device always has room: only a wake-up can be waited for.
    bool waitForRoom(int wakeFd, int) override
    {
        pollfd wakeUp{wakeFd, POLLIN, 0};
        return ::poll(&wakeUp, 1, 0) > 0 && (wakeUp.revents & POLLIN) != 0;
    }

    std::string drain() override
    {
        const std::lock_guard lock(owner_.mutex_);
        record().drained = true;
        return {};
    }

    Delay delay() override { return {}; }

    void drop() override
    {
        const std::lock_guard lock(owner_.mutex_);
        record().dropped = true;
    }

private:
    // The owner's mutex is held.
    StreamRecord& record() { return owner_.streams_[index_]; }

    FakeAudioOutput& owner_;
    const std::size_t index_;
    const std::size_t frameBytes_;
    const std::int64_t limit_;
    const std::string failure_;
    std::int64_t written_ = 0;
};

FakeAudioOutput::FakeAudioOutput() = default;
FakeAudioOutput::~FakeAudioOutput() = default;

void FakeAudioOutput::failOpen(std::string why)
{
    const std::lock_guard lock(mutex_);
    openFailure_ = std::move(why);
}

void FakeAudioOutput::failWritesAfter(std::int64_t frames, std::string why)
{
    const std::lock_guard lock(mutex_);
    writeLimit_ = frames;
    writeFailure_ = std::move(why);
}

std::vector<FakeAudioOutput::StreamRecord> FakeAudioOutput::streams() const
{
    const std::lock_guard lock(mutex_);
    return streams_;
}

int FakeAudioOutput::openStreams() const
{
    const std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(streams_.begin(), streams_.end(),
                                          [](const StreamRecord& s) { return !s.closed; }));
}

std::unique_ptr<PcmStream> FakeAudioOutput::open(const Format& format, std::string& why)
{
    const std::lock_guard lock(mutex_);
    if (!openFailure_.empty()) {
        why = openFailure_;
        return nullptr;
    }
    streams_.push_back({format, {}, false, false, false});
    return std::make_unique<Stream>(*this, streams_.size() - 1, format.frameBytes(), writeLimit_, writeFailure_);
}

} // namespace playback
