/*
 * Plays into memory: open() copies the current failure and pacing settings into a new stream and
 * appends a record for it, and the stream then puts its bytes and end state into that record.
 * Settings changed later therefore reach only streams opened afterwards. Records stay in the
 * owner's list after their streams are gone, so they can be inspected at any point through a
 * copied snapshot. One mutex guards settings and records, while a stream's own counters are left
 * to the thread that uses it.
 */
#include "platform/playback/testing/FakeAudioOutput.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace playback {

class FakeAudioOutput::Stream final : public PcmStream {
public:
    using Clock = std::chrono::steady_clock;

    Stream(FakeAudioOutput& owner, std::size_t index, const Format& format, std::int64_t limit, std::string failure,
           std::optional<Stall> realTime)
        : owner_(owner), index_(index), frameBytes_(format.frameBytes()), sampleRate_(format.sampleRate),
          limit_(limit), failure_(std::move(failure)), realTime_(realTime)
    {
    }

    ~Stream() override
    {
        // Worked out from the stream's own counters before the lock is taken. After a drop nothing
        // counts as unheard, since the loss was asked for.
        const std::int64_t unheard = dropped_ ? 0 : written_ - consumed();
        const std::lock_guard lock(owner_.mutex_);
        record().closed = true;
        record().unheardAtClose = unheard;
    }

    std::int64_t write(const void* frames, std::int64_t count, std::string& why) override
    {
        // With a limit of 10, writes of 4 frames take 4, 4 and 2, and the fourth fails. Testing
        // this first keeps the subtraction below positive.
        if (limit_ >= 0 && written_ >= limit_) {
            why = failure_;
            return -1;
        }
        const std::int64_t taken = limit_ >= 0 ? std::min(count, limit_ - written_) : count;
        // The playing clock starts with the first frame taken, not at open.
        if (written_ == 0 && taken > 0)
            startedAt_ = Clock::now();
        const std::lock_guard lock(owner_.mutex_);
        record().bytes.append(static_cast<const char*>(frames), static_cast<std::size_t>(taken) * frameBytes_);
        written_ += taken;
        return taken;
    }

    // The device always has room: only a wake-up can be waited for.
    bool waitForRoom(int wakeFd, int) override
    {
        // A zero timeout makes poll only look, so this returns at once whatever time the caller
        // allowed. poll ignores a negative descriptor, and the answer is then false.
        pollfd wakeUp{wakeFd, POLLIN, 0};
        return ::poll(&wakeUp, 1, 0) > 0 && (wakeUp.revents & POLLIN) != 0;
    }

    std::string drain() override
    {
        const std::lock_guard lock(owner_.mutex_);
        record().drained = true;
        return {};
    }

    Delay delay() override
    {
        const std::int64_t held = written_ - consumed();
        return {held, held > 0};
    }

    void drop() override
    {
        dropped_ = true;
        const std::lock_guard lock(owner_.mutex_);
        record().dropped = true;
    }

private:
    // The frames consumed by now: all that was written unless in real time.
    std::int64_t consumed() const
    {
        if (!realTime_ || written_ == 0)
            return written_;
        const auto elapsedUs =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - startedAt_).count();
        std::int64_t frames = elapsedUs * sampleRate_ / 1'000'000;
        // At 8000 Hz with a stall of 250 ms at frame 4000, 600 ms give 4800 frames, less 2000 for
        // the stall, held at 4000. After 1000 ms the result is 6000, so the pause lasts from 500
        // to 750 ms.
        if (realTime_->atFrames >= 0 && frames > realTime_->atFrames) {
            const std::int64_t stallFrames = std::int64_t{realTime_->ms} * sampleRate_ / 1000;
            frames = std::max(realTime_->atFrames, frames - stallFrames);
        }
        return std::min(frames, written_);
    }

    // The owner's mutex is held.
    StreamRecord& record() { return owner_.streams_[index_]; }

    FakeAudioOutput& owner_;
    // An index, because a later open() can make the vector move its records and leave a pointer
    // dangling.
    const std::size_t index_;
    const std::size_t frameBytes_;
    const std::int64_t sampleRate_;
    const std::int64_t limit_;
    const std::string failure_;
    const std::optional<Stall> realTime_;
    std::int64_t written_ = 0;
    Clock::time_point startedAt_{};
    bool dropped_ = false;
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

void FakeAudioOutput::playInRealTime(std::int64_t stallAtFrames, int stallMs)
{
    const std::lock_guard lock(mutex_);
    realTime_ = Stall{stallAtFrames, stallMs};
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
    // Checked before a record is added, so a refused open leaves no trace in streams().
    if (!openFailure_.empty()) {
        why = openFailure_;
        return nullptr;
    }
    streams_.push_back({format, {}, false, false, false, 0});
    return std::make_unique<Stream>(*this, streams_.size() - 1, format, writeLimit_, writeFailure_, realTime_);
}

} // namespace playback
