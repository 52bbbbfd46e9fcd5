// The playback thread: a held log into a stream of the sound output.

#include "library/FilePlayback.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace library {
namespace {

// A wait for room in the device ends by itself after half the audio the device
// still holds (within these bounds): a device whose descriptors wake us late
// is then still refilled in time.
constexpr int kShortestWaitMs = 20;
constexpr int kLongestWaitMs = 1000;
// Once the whole file is written, the thread sleeps on the wake-up descriptor
// alone until the last frame is heard, in steps of at most this.
constexpr int kLongestDrainStepMs = 200;
// Once the position has reached the end, the device is waited for as long as
// its delay goes down: the position moves on with the clock and never goes
// back, so after a sink that takes its audio in blocks has stood still (for up
// to a second), the position is ahead of what the listener hears, and closing
// the device when it reaches the end would cut the last of the audio. A device
// whose delay has not gone down for this long is taken as done.
constexpr auto kDrainGrace = std::chrono::milliseconds(1000);
// And one that never shows its last frames consumed is taken as done this long
// after they should have been heard, by the position or by its delay,
// whichever is later.
constexpr auto kDrainLimit = std::chrono::milliseconds(2000);

playback::Format outputFormat(const PlayerFile& file)
{
    playback::Format format;
    format.sample = file.deviceFormat() == DeviceSampleFormat::U8 ? playback::SampleFormat::U8
                                                                   : playback::SampleFormat::S16;
    format.channels = file.channels();
    format.sampleRate = file.sampleRate();
    return format;
}

} // namespace

FilePlayback::FilePlayback(PlayerFile& file, std::int64_t startFrame, playback::AudioOutput& output)
    : file_(file),
      startFrame_(std::clamp<std::int64_t>(startFrame, 0, file.frames())),
      output_(output),
      wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      endFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      position_(startFrame_, file.sampleRate(), Clock::now())
{
    thread_ = std::thread([this] { run(); });
}

FilePlayback::~FilePlayback()
{
    stop();
    for (const int fd : {wakeFd_, endFd_})
        if (fd >= 0)
            ::close(fd);
}

void FilePlayback::stop()
{
    if (!thread_.joinable())
        return;
    stopRequested_.store(true, std::memory_order_release);
    wake();
    thread_.join();
}

void FilePlayback::wake() const
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

std::optional<FilePlayback::Outcome> FilePlayback::outcome() const
{
    const std::lock_guard lock(mutex_);
    return outcome_;
}

std::int64_t FilePlayback::heardFrame() const
{
    const std::lock_guard lock(mutex_);
    return position_.at(Clock::now());
}

long FilePlayback::measure(playback::PcmStream& stream, std::int64_t written)
{
    const playback::Delay delay = stream.delay();
    const std::lock_guard lock(mutex_);
    position_.measure(startFrame_ + written - delay.frames, startFrame_ + written, delay.running, Clock::now());
    return static_cast<long>(delay.frames);
}

void FilePlayback::run()
{
    std::string why;
    bool ok = false;
    if (wakeFd_ < 0 || endFd_ < 0) {
        why = "no wake-up descriptor could be made";
    } else if (const std::unique_ptr<playback::PcmStream> stream = output_.open(outputFormat(file_), why)) {
        ok = play(*stream, why);
    }
    const std::lock_guard lock(mutex_);
    // The device is gone: the position stays where it was heard.
    const auto now = Clock::now();
    position_.measure(position_.at(now), position_.writtenEnd(), false, now);
    if (stopRequested_.load(std::memory_order_acquire))
        return;
    outcome_ = Outcome{ok, why};
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(endFd_, &one, sizeof one);
}

bool FilePlayback::play(playback::PcmStream& stream, std::string& why)
{
    if (!file_.seek(startFrame_)) {
        why = "the file cannot be read from the start point";
        return false;
    }

    // Two seconds per read from the file: more than the device's buffer, so
    // that a device which takes more than its buffer at the start (a sound
    // server does) gets it in the first write.
    const std::size_t frameBytes = file_.frameBytes();
    const std::int64_t chunkFrames = std::max<std::int64_t>(2 * std::int64_t{file_.sampleRate()}, 1024);
    std::vector<char> chunk(static_cast<std::size_t>(chunkFrames) * frameBytes);
    std::int64_t pendingAt = 0;     // first frame of chunk not yet written
    std::int64_t pendingFrames = 0; // frames of chunk not yet written
    std::int64_t written = 0;
    bool endOfFile = false;
    Clock::time_point heardToEndAt{};
    Clock::time_point drainLimitAt{};
    long lastDelay = -1;              // the delay measured last while draining
    Clock::time_point lastProgressAt{}; // when that delay last went down

    while (!stopRequested_.load(std::memory_order_acquire)) {
        // Fill the device until it is full or the file is all written.
        for (;;) {
            if (pendingFrames == 0 && !endOfFile) {
                const std::int64_t got = file_.read(chunk.data(), chunkFrames);
                if (got < 0) {
                    why = "the file cannot be read";
                    return false;
                }
                endOfFile = got == 0;
                pendingAt = 0;
                pendingFrames = got;
            }
            if (pendingFrames == 0)
                break;
            const std::int64_t put =
                stream.write(chunk.data() + static_cast<std::size_t>(pendingAt) * frameBytes, pendingFrames, why);
            if (put < 0)
                return false;
            pendingAt += put;
            pendingFrames -= put;
            written += put;
            // A write that took less than it was given took all that fits: the
            // device is full, and asking again (another round trip to a sound
            // server on every wake-up) would only be told so.
            if (pendingFrames > 0)
                break;
        }

        const bool allWritten = endOfFile && pendingFrames == 0;
        if (allWritten && written > 0) {
            why = stream.drain();
            if (!why.empty())
                return false;
        }
        const long delay = measure(stream, written);
        const long delayMs = delay * 1000L / file_.sampleRate();

        bool woken = false;
        if (!allWritten) {
            const int waitMs = std::clamp<int>(static_cast<int>(delayMs / 2), kShortestWaitMs, kLongestWaitMs);
            woken = stream.waitForRoom(wakeFd_, waitMs);
        } else {
            const auto now = Clock::now();
            const std::int64_t leftFrames = startFrame_ + written - heardFrame();
            const long leftMs = leftFrames > 0 ? static_cast<long>(leftFrames * 1000 / file_.sampleRate()) : delayMs;
            if (drainLimitAt == Clock::time_point{})
                drainLimitAt = now + std::chrono::milliseconds(std::max(leftMs, delayMs)) + kDrainLimit;
            if (lastDelay < 0 || delay < lastDelay)
                lastProgressAt = now;
            lastDelay = delay;
            if (leftFrames <= 0 && heardToEndAt == Clock::time_point{})
                heardToEndAt = now;
            const auto stillFor = now - std::max(heardToEndAt, lastProgressAt);
            if ((leftFrames <= 0 && (delay == 0 || stillFor >= kDrainGrace)) || now >= drainLimitAt)
                return true;
            pollfd wakeUp{wakeFd_, POLLIN, 0};
            ::poll(&wakeUp, 1, static_cast<int>(std::clamp<long>(leftMs, kShortestWaitMs, kLongestDrainStepMs)));
            woken = (wakeUp.revents & POLLIN) != 0;
        }
        if (woken) {
            std::uint64_t value;
            [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &value, sizeof value);
        }
    }

    // Stopped: what the device still holds is dropped.
    measure(stream, written);
    stream.drop();
    return true;
}

} // namespace library
