// The playback thread: a held log into an ALSA playback device.

#include "AlsaPlayback.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace library {
namespace {

// Device timing asked for; a device that cannot do it keeps its own. Each
// wake-up costs the whole process CPU time, so the period is long; the buffer
// holds four periods, so that a late wake-up does not run it dry.
constexpr unsigned kPeriodMicroseconds = 200'000;
constexpr unsigned kBufferMicroseconds = 800'000;
// A bound on one wait, in case a device's descriptors fail to wake us.
constexpr int kLongestWaitMs = 1000;
// Once the whole file is written, the thread sleeps on the wake-up descriptor
// alone until the device's delay has run out, in steps of at most this, so the
// end is reported promptly and the position kept fresh.
constexpr int kLongestDrainStepMs = 200;
constexpr int kShortestDrainStepMs = 10;
// A device whose delay never reaches zero still ends this long after the delay
// that was left when the last frame was written.
constexpr auto kDrainGrace = std::chrono::milliseconds(1000);

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using PcmHandle = std::unique_ptr<snd_pcm_t, PcmCloser>;

std::string alsaError(const char* what, int err)
{
    return std::string(what) + " (" + snd_strerror(err) + ")";
}

// Sets the device to the file's format with long periods. Empty on success,
// else what failed.
std::string configure(snd_pcm_t* pcm, const PlayerFile& file, snd_pcm_uframes_t& bufferFrames)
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
        return alsaError("the device cannot take the channel count", err);
    snd_pcm_hw_params_set_rate_resample(pcm, hw, 1);
    if ((err = snd_pcm_hw_params_set_rate(pcm, hw, static_cast<unsigned>(file.sampleRate()), 0)) < 0)
        return alsaError("the device cannot take the sample rate", err);
    unsigned bufferTime = getenv("PBUF") ? atoi(getenv("PBUF")) : kBufferMicroseconds;
    unsigned periodTime = getenv("PPER") ? atoi(getenv("PPER")) : kPeriodMicroseconds;
    snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferTime, nullptr);
    snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodTime, nullptr);
    if ((err = snd_pcm_hw_params(pcm, hw)) < 0)
        return alsaError("the device cannot be configured", err);

    snd_pcm_uframes_t periodFrames = 0;
    snd_pcm_hw_params_get_buffer_size(hw, &bufferFrames);
    snd_pcm_hw_params_get_period_size(hw, &periodFrames, nullptr);
    if (getenv("PDIAG")) fprintf(stderr, "buffer %lu period %lu asked %u %u\n", bufferFrames, periodFrames, bufferTime, periodTime);
    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_sw_params_current(pcm, sw);
    // Wake once a period is free; start once the buffer is full (a short play
    // is started by hand at its end).
    snd_pcm_sw_params_set_avail_min(pcm, sw, std::max<snd_pcm_uframes_t>(periodFrames, 1));
    snd_pcm_sw_params_set_start_threshold(pcm, sw, bufferFrames);
    if ((err = snd_pcm_sw_params(pcm, sw)) < 0)
        return alsaError("the device's software settings cannot be set", err);
    if ((err = snd_pcm_prepare(pcm)) < 0)
        return alsaError("the device cannot be prepared", err);
    return {};
}

// After an underrun or a suspend; false when the device cannot go on.
bool recover(snd_pcm_t* pcm, long err, std::string& why)
{
    if (err == -EAGAIN || err == -EINTR)
        return true;
    const int result = snd_pcm_recover(pcm, static_cast<int>(err), 1);
    if (result < 0) {
        why = alsaError("the device failed", result);
        return false;
    }
    return true;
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

AlsaPlayback::AlsaPlayback(PlayerFile& file, std::int64_t startFrame, std::string device, EndHandler onEnd)
    : file_(file),
      startFrame_(std::clamp<std::int64_t>(startFrame, 0, file.frames())),
      device_(std::move(device)),
      onEnd_(std::move(onEnd)),
      wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      measuredFrame_(startFrame_),
      writtenEnd_(startFrame_),
      measuredAt_(Clock::now())
{
    thread_ = std::thread([this] { run(); });
}

AlsaPlayback::~AlsaPlayback()
{
    stop();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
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

std::int64_t AlsaPlayback::heardFrame() const
{
    const std::lock_guard lock(positionMutex_);
    if (!advancing_)
        return measuredFrame_;
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - measuredAt_);
    const std::int64_t moved = elapsed.count() * file_.sampleRate() / 1'000'000;
    return std::min(measuredFrame_ + moved, writtenEnd_);
}

void AlsaPlayback::noteHeard(std::int64_t heard, std::int64_t writtenEnd, bool advancing)
{
    const std::lock_guard lock(positionMutex_);
    measuredFrame_ = std::clamp(heard, startFrame_, writtenEnd);
    writtenEnd_ = writtenEnd;
    measuredAt_ = Clock::now();
    advancing_ = advancing;
}

void AlsaPlayback::run()
{
    std::string why;
    bool ok = false;
    if (wakeFd_ < 0) {
        why = "no wake-up descriptor could be made";
    } else {
        snd_pcm_t* raw = nullptr;
        const int err = snd_pcm_open(&raw, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (err < 0) {
            why = alsaError(("the sound device " + device_ + " cannot be opened").c_str(), err);
        } else {
            const PcmHandle pcm(raw);
            ok = play(pcm.get(), why);
        }
    }
    if (!stopRequested_.load(std::memory_order_acquire) && onEnd_)
        onEnd_(ok ? End::Finished : End::Failed, why);
}

bool AlsaPlayback::play(snd_pcm_t* pcm, std::string& why)
{
    snd_pcm_uframes_t bufferFrames = 0;
    why = configure(pcm, file_, bufferFrames);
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

    const std::size_t frameBytes = file_.frameBytes();
    const auto chunkFrames = static_cast<std::int64_t>(std::max<snd_pcm_uframes_t>(bufferFrames, 1024));
    std::vector<char> chunk(static_cast<std::size_t>(chunkFrames) * frameBytes);
    std::int64_t pendingAt = 0;     // first frame of chunk not yet written
    std::int64_t pendingFrames = 0; // frames of chunk not yet written
    std::int64_t written = 0;
    bool endOfFile = false;
    Clock::time_point drainDeadline{};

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
                if (!recover(pcm, put, why))
                    return false;
                continue;
            }
            pendingAt += put;
            pendingFrames -= put;
            written += put;
        }

        const bool allWritten = endOfFile && pendingFrames == 0;
        if (allWritten && snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED && written > 0)
            snd_pcm_start(pcm); // less than a buffer's worth: the threshold was never reached
        const snd_pcm_sframes_t delay = unheardFrames(pcm);
        const bool running = snd_pcm_state(pcm) == SND_PCM_STATE_RUNNING;
        noteHeard(startFrame_ + written - delay, startFrame_ + written, running);
        if (getenv("PDIAG")) fprintf(stderr, "%lld state %d written %lld delay %ld allWritten %d\n", (long long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count() % 100000, (int)snd_pcm_state(pcm), (long long)written, (long)delay, allWritten);

        if (allWritten) {
            const auto now = Clock::now();
            const auto delayLeft = std::chrono::milliseconds(delay * 1000 / file_.sampleRate());
            if (drainDeadline == Clock::time_point{})
                drainDeadline = now + delayLeft + kDrainGrace;
            if (delay == 0 || now >= drainDeadline) {
                noteHeard(startFrame_ + written, startFrame_ + written, false);
                return true;
            }
            const int step = static_cast<int>(
                std::clamp<std::int64_t>(delayLeft.count(), kShortestDrainStepMs, kLongestDrainStepMs));
            ::poll(&fds.back(), 1, step);
        } else {
            if (getenv("PTIMER")) ::poll(&fds.back(), 1, atoi(getenv("PTIMER"))); else
            ::poll(fds.data(), fds.size(), kLongestWaitMs);
            unsigned short revents = 0;
            // Lets plugins clear their own wake-up state; what is writable is
            // found by writing.
            snd_pcm_poll_descriptors_revents(pcm, fds.data(), static_cast<unsigned>(deviceFds), &revents);
        }
        if (fds.back().revents & POLLIN) {
            std::uint64_t value;
            [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &value, sizeof value);
        }
    }

    // Stopped: the listener has heard up to here; what the device still holds
    // is dropped.
    noteHeard(startFrame_ + written - unheardFrames(pcm), startFrame_ + written, false);
    snd_pcm_drop(pcm);
    return true;
}

} // namespace library
