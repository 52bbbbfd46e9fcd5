// The playback thread: a held log into an ALSA playback device.

#include "library/AlsaPlayback.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

namespace library {
namespace {

// Device timing asked for; a device that cannot do it keeps its own. Each
// wake-up costs the whole process CPU time, so the period is long; the buffer
// holds four periods, so that a late wake-up does not run it dry.
constexpr unsigned kPeriodMicroseconds = 200'000;
constexpr unsigned kBufferMicroseconds = 800'000;
// A wait for room in the device ends by itself after half the audio the device
// still holds (within these bounds): a device whose descriptors wake us late
// is then still refilled in time.
constexpr int kShortestWaitMs = 20;
constexpr int kLongestWaitMs = 1000;
// Once the whole file is written, the thread sleeps on the wake-up descriptor
// alone until the last frame is heard, in steps of at most this.
constexpr int kLongestDrainStepMs = 200;
// A device still reporting a delay this long after the position reached the
// end (a sound server's sink that reports in blocks) is taken as done.
constexpr auto kDrainGrace = std::chrono::milliseconds(500);
// And one that never shows its last frames consumed is taken as done this long
// after they should have been heard.
constexpr auto kDrainLimit = std::chrono::milliseconds(2000);

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using PcmHandle = std::unique_ptr<snd_pcm_t, PcmCloser>;

std::string alsaError(const std::string& what, int err)
{
    return what + " (" + snd_strerror(err) + ")";
}

// Sets the device to the file's format with long periods. Empty on success,
// else what failed.
std::string configure(snd_pcm_t* pcm, const PlayerFile& file)
{
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    int err = snd_pcm_hw_params_any(pcm, hw);
    if (err < 0)
        return alsaError("the device offers no configuration", err);
    const snd_pcm_format_t format =
        file.deviceFormat() == DeviceSampleFormat::U8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16;
    if ((err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
        return alsaError("the device cannot take interleaved frames", err);
    if ((err = snd_pcm_hw_params_set_format(pcm, hw, format)) < 0)
        return alsaError("the device cannot take the sample format", err);
    if ((err = snd_pcm_hw_params_set_channels(pcm, hw, static_cast<unsigned>(file.channels()))) < 0)
        return alsaError("the device cannot take " + std::to_string(file.channels()) + " channels", err);
    snd_pcm_hw_params_set_rate_resample(pcm, hw, 1);
    if ((err = snd_pcm_hw_params_set_rate(pcm, hw, static_cast<unsigned>(file.sampleRate()), 0)) < 0)
        return alsaError("the device cannot take " + std::to_string(file.sampleRate()) + " Hz", err);
    unsigned bufferTime = kBufferMicroseconds;
    unsigned periodTime = kPeriodMicroseconds;
    snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferTime, nullptr);
    snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodTime, nullptr);
    if ((err = snd_pcm_hw_params(pcm, hw)) < 0)
        return alsaError("the device cannot be configured", err);

    snd_pcm_uframes_t bufferFrames = 0;
    snd_pcm_uframes_t periodFrames = 0;
    snd_pcm_hw_params_get_buffer_size(hw, &bufferFrames);
    snd_pcm_hw_params_get_period_size(hw, &periodFrames, nullptr);
    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_sw_params_current(pcm, sw);
    // Wake once a period is free; start once the buffer is full (a play
    // shorter than the buffer is started by hand at its end).
    snd_pcm_sw_params_set_avail_min(pcm, sw, std::max<snd_pcm_uframes_t>(periodFrames, 1));
    snd_pcm_sw_params_set_start_threshold(pcm, sw, bufferFrames);
    if ((err = snd_pcm_sw_params(pcm, sw)) < 0)
        return alsaError("the device's software settings cannot be set", err);
    if ((err = snd_pcm_prepare(pcm)) < 0)
        return alsaError("the device cannot be prepared", err);
    return {};
}

// Frames written but not yet heard. A device that has run dry (an underrun
// state) has played everything written.
snd_pcm_sframes_t unheardFrames(snd_pcm_t* pcm)
{
    const snd_pcm_state_t state = snd_pcm_state(pcm);
    snd_pcm_sframes_t delay = 0;
    if (state != SND_PCM_STATE_RUNNING && state != SND_PCM_STATE_PREPARED)
        return 0;
    if (snd_pcm_delay(pcm, &delay) < 0)
        return 0;
    return std::max<snd_pcm_sframes_t>(delay, 0);
}

} // namespace

AlsaPlayback::AlsaPlayback(PlayerFile& file, std::int64_t startFrame, std::string device)
    : file_(file),
      startFrame_(std::clamp<std::int64_t>(startFrame, 0, file.frames())),
      device_(std::move(device)),
      wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      endFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      position_(startFrame_, file.sampleRate(), Clock::now())
{
    thread_ = std::thread([this] { run(); });
}

AlsaPlayback::~AlsaPlayback()
{
    stop();
    for (const int fd : {wakeFd_, endFd_})
        if (fd >= 0)
            ::close(fd);
}

void AlsaPlayback::stop()
{
    if (!thread_.joinable())
        return;
    stopRequested_.store(true, std::memory_order_release);
    wake();
    thread_.join();
}

void AlsaPlayback::wake() const
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

std::optional<AlsaPlayback::Outcome> AlsaPlayback::outcome() const
{
    const std::lock_guard lock(mutex_);
    return outcome_;
}

std::int64_t AlsaPlayback::heardFrame() const
{
    const std::lock_guard lock(mutex_);
    return position_.at(Clock::now());
}

long AlsaPlayback::measure(snd_pcm_t* pcm, std::int64_t written)
{
    const snd_pcm_sframes_t delay = unheardFrames(pcm);
    const bool running = snd_pcm_state(pcm) == SND_PCM_STATE_RUNNING;
    const std::lock_guard lock(mutex_);
    position_.measure(startFrame_ + written - delay, startFrame_ + written, running, Clock::now());
    return delay;
}

void AlsaPlayback::run()
{
    std::string why;
    bool ok = false;
    if (wakeFd_ < 0 || endFd_ < 0) {
        why = "no wake-up descriptor could be made";
    } else {
        snd_pcm_t* raw = nullptr;
        const int err = snd_pcm_open(&raw, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (err < 0) {
            why = alsaError("the sound device " + device_ + " cannot be opened", err);
        } else {
            const PcmHandle pcm(raw);
            ok = play(pcm.get(), why);
        }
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

bool AlsaPlayback::play(snd_pcm_t* pcm, std::string& why)
{
    why = configure(pcm, file_);
    if (!why.empty())
        return false;
    if (!file_.seek(startFrame_)) {
        why = "the file cannot be read from the start point";
        return false;
    }
    const int deviceFds = snd_pcm_poll_descriptors_count(pcm);
    if (deviceFds < 0) {
        why = alsaError("the device gives no descriptors to wait on", deviceFds);
        return false;
    }
    std::vector<pollfd> fds(static_cast<std::size_t>(deviceFds) + 1);
    snd_pcm_poll_descriptors(pcm, fds.data(), static_cast<unsigned>(deviceFds));
    fds.back() = {wakeFd_, POLLIN, 0};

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
            const snd_pcm_sframes_t put =
                snd_pcm_writei(pcm, chunk.data() + static_cast<std::size_t>(pendingAt) * frameBytes,
                               static_cast<snd_pcm_uframes_t>(pendingFrames));
            if (put == -EAGAIN)
                break;
            if (put < 0) {
                // An underrun or a suspend: prepared again, the write is retried.
                const int err = snd_pcm_recover(pcm, static_cast<int>(put), 1);
                if (err < 0) {
                    why = alsaError("the device failed", err);
                    return false;
                }
                continue;
            }
            pendingAt += put;
            pendingFrames -= put;
            written += put;
        }

        const bool allWritten = endOfFile && pendingFrames == 0;
        if (allWritten && written > 0 && snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED) {
            // Less than a buffer's worth: the start threshold was never reached.
            const int err = snd_pcm_start(pcm);
            if (err < 0) {
                why = alsaError("the device does not start", err);
                return false;
            }
        }
        const long delay = measure(pcm, written);
        const long delayMs = delay * 1000L / file_.sampleRate();

        if (!allWritten) {
            ::poll(fds.data(), fds.size(),
                   std::clamp<int>(static_cast<int>(delayMs / 2), kShortestWaitMs, kLongestWaitMs));
            unsigned short revents = 0;
            // Lets plugins clear their own wake-up state; what is writable is
            // found by writing.
            snd_pcm_poll_descriptors_revents(pcm, fds.data(), static_cast<unsigned>(deviceFds), &revents);
        } else {
            const auto now = Clock::now();
            const std::int64_t leftFrames = startFrame_ + written - heardFrame();
            const long leftMs = leftFrames > 0 ? static_cast<long>(leftFrames * 1000 / file_.sampleRate()) : delayMs;
            if (drainLimitAt == Clock::time_point{})
                drainLimitAt = now + std::chrono::milliseconds(leftMs) + kDrainLimit;
            if (leftFrames <= 0 && heardToEndAt == Clock::time_point{})
                heardToEndAt = now;
            if ((leftFrames <= 0 && (delay == 0 || now - heardToEndAt >= kDrainGrace)) || now >= drainLimitAt)
                return true;
            ::poll(&fds.back(), 1, static_cast<int>(std::clamp<long>(leftMs, kShortestWaitMs, kLongestDrainStepMs)));
        }
        if (fds.back().revents & POLLIN) {
            std::uint64_t value;
            [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &value, sizeof value);
        }
    }

    // Stopped: what the device still holds is dropped.
    measure(pcm, written);
    snd_pcm_drop(pcm);
    return true;
}

} // namespace library
