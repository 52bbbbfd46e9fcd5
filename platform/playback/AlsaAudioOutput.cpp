// ALSA playback: each stream is a PCM device opened non-blocking, waited on
// through its poll descriptors.

#include "platform/playback/AudioOutput.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace playback {
namespace {

// Device timing asked for; a device that cannot do it keeps its own. Each
// wake-up costs the whole process CPU time (the play's thread and the sound
// server client's), so the period is long: half the buffer, so that a wake-up
// up to a period late still finds audio queued (a sound server's ALSA plugin
// keeps at least three periods in a buffer, and so gives a third of it, 266
// ms). The buffer is not made longer:
// with a sound server's ALSA plugin, a buffer over 800 ms makes the plugin
// report the stream as run dry while the server still holds audio, and a play
// would then end before its last part is heard.
constexpr unsigned kPeriodMicroseconds = 400'000;
constexpr unsigned kBufferMicroseconds = 800'000;

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using PcmHandle = std::unique_ptr<snd_pcm_t, PcmCloser>;

std::string alsaError(const std::string& what, int err)
{
    return what + " (" + snd_strerror(err) + ")";
}

// Sets the device to the format with long periods. Empty on success, else what
// failed; the period the device took goes to periodFrames.
std::string configure(snd_pcm_t* pcm, const Format& wanted, snd_pcm_uframes_t& periodFrames)
{
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    int err = snd_pcm_hw_params_any(pcm, hw);
    if (err < 0)
        return alsaError("the device offers no configuration", err);
    const snd_pcm_format_t format = wanted.sample == SampleFormat::U8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16;
    if ((err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
        return alsaError("the device cannot take interleaved frames", err);
    if ((err = snd_pcm_hw_params_set_format(pcm, hw, format)) < 0)
        return alsaError("the device cannot take the sample format", err);
    if ((err = snd_pcm_hw_params_set_channels(pcm, hw, static_cast<unsigned>(wanted.channels))) < 0)
        return alsaError("the device cannot take " + std::to_string(wanted.channels) + " channels", err);
    snd_pcm_hw_params_set_rate_resample(pcm, hw, 1);
    if ((err = snd_pcm_hw_params_set_rate(pcm, hw, static_cast<unsigned>(wanted.sampleRate), 0)) < 0)
        return alsaError("the device cannot take " + std::to_string(wanted.sampleRate) + " Hz", err);
    unsigned bufferTime = kBufferMicroseconds;
    unsigned periodTime = kPeriodMicroseconds;
    snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferTime, nullptr);
    snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodTime, nullptr);
    if ((err = snd_pcm_hw_params(pcm, hw)) < 0)
        return alsaError("the device cannot be configured", err);

    snd_pcm_uframes_t bufferFrames = 0;
    periodFrames = 0;
    snd_pcm_hw_params_get_buffer_size(hw, &bufferFrames);
    snd_pcm_hw_params_get_period_size(hw, &periodFrames, nullptr);
    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_sw_params_current(pcm, sw);
    // Wake once a period is free; start once the buffer is full (a play
    // shorter than the buffer is started by drain()).
    snd_pcm_sw_params_set_avail_min(pcm, sw, std::max<snd_pcm_uframes_t>(periodFrames, 1));
    snd_pcm_sw_params_set_start_threshold(pcm, sw, bufferFrames);
    if ((err = snd_pcm_sw_params(pcm, sw)) < 0)
        return alsaError("the device's software settings cannot be set", err);
    if ((err = snd_pcm_prepare(pcm)) < 0)
        return alsaError("the device cannot be prepared", err);
    return {};
}

class AlsaStream final : public PcmStream {
public:
    AlsaStream(PcmHandle pcm, int deviceFds, int periodMs)
        : pcm_(std::move(pcm)), fds_(static_cast<std::size_t>(deviceFds) + 1), periodMs_(periodMs)
    {
        snd_pcm_poll_descriptors(pcm_.get(), fds_.data(), static_cast<unsigned>(deviceFds));
    }

    std::int64_t write(const void* frames, std::int64_t count, std::string& why) override
    {
        for (;;) {
            const snd_pcm_sframes_t put =
                snd_pcm_writei(pcm_.get(), frames, static_cast<snd_pcm_uframes_t>(count));
            if (put == -EAGAIN) {
                earlyWake_ = roomReported_;
                roomReported_ = false;
                return 0;
            }
            roomReported_ = false;
            if (put >= 0)
                return put;
            // An underrun or a suspend: prepared again, the write is retried.
            const int err = snd_pcm_recover(pcm_.get(), static_cast<int>(put), 1);
            if (err < 0) {
                why = alsaError("the device failed", err);
                return -1;
            }
        }
    }

    bool waitForRoom(int wakeFd, int timeoutMs) override
    {
        if (earlyWake_) {
            // The last wait ended with the device ready, yet the write after it
            // took nothing: a sound server's plugin can mark its descriptor
            // ready before the device has the room a write takes (a period).
            // Waiting on it again would end at once, and the play would spin
            // until the room is there, so this wait is for the wake-up alone,
            // and no longer than half a period: the device, that full, still
            // holds more than that.
            earlyWake_ = false;
            pollfd wake{wakeFd, POLLIN, 0};
            ::poll(&wake, 1, std::min(timeoutMs, std::max(periodMs_ / 2, 1)));
            return (wake.revents & POLLIN) != 0;
        }
        const auto deviceFds = static_cast<unsigned>(fds_.size() - 1);
        fds_.back() = {wakeFd, POLLIN, 0};
        ::poll(fds_.data(), fds_.size(), timeoutMs);
        unsigned short revents = 0;
        // Lets plugins clear their own wake-up state; what is writable is found
        // by writing.
        snd_pcm_poll_descriptors_revents(pcm_.get(), fds_.data(), deviceFds, &revents);
        const bool woken = (fds_.back().revents & POLLIN) != 0;
        roomReported_ = !woken && (revents & POLLOUT) != 0;
        return woken;
    }

    std::string drain() override
    {
        if (snd_pcm_state(pcm_.get()) != SND_PCM_STATE_PREPARED)
            return {};
        // Less than a buffer's worth: the start threshold was never reached.
        const int err = snd_pcm_start(pcm_.get());
        return err < 0 ? alsaError("the device does not start", err) : std::string();
    }

    // A device that has run dry (an underrun state) has played everything
    // written.
    Delay delay() override
    {
        const snd_pcm_state_t state = snd_pcm_state(pcm_.get());
        Delay result;
        result.running = state == SND_PCM_STATE_RUNNING;
        snd_pcm_sframes_t frames = 0;
        if ((state == SND_PCM_STATE_RUNNING || state == SND_PCM_STATE_PREPARED) &&
            snd_pcm_delay(pcm_.get(), &frames) >= 0)
            result.frames = std::max<snd_pcm_sframes_t>(frames, 0);
        return result;
    }

    void drop() override { snd_pcm_drop(pcm_.get()); }

private:
    PcmHandle pcm_;
    // The device's descriptors, then the caller's wake-up descriptor.
    std::vector<pollfd> fds_;
    const int periodMs_;
    // The last wait ended because the device said it had room.
    bool roomReported_ = false;
    // And the write after it took nothing: the next wait must not trust the
    // device's descriptors.
    bool earlyWake_ = false;
};

class AlsaAudioOutput final : public AudioOutput {
public:
    explicit AlsaAudioOutput(std::string deviceName) : device_(std::move(deviceName)) {}

    std::unique_ptr<PcmStream> open(const Format& format, std::string& why) override
    {
        snd_pcm_t* raw = nullptr;
        const int err = snd_pcm_open(&raw, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (err < 0) {
            why = alsaError("the sound device " + device_ + " cannot be opened", err);
            return nullptr;
        }
        PcmHandle pcm(raw);
        snd_pcm_uframes_t periodFrames = 0;
        why = configure(pcm.get(), format, periodFrames);
        if (!why.empty())
            return nullptr;
        const int deviceFds = snd_pcm_poll_descriptors_count(pcm.get());
        if (deviceFds < 0) {
            why = alsaError("the device gives no descriptors to wait on", deviceFds);
            return nullptr;
        }
        const auto periodMs = static_cast<int>(std::clamp<std::uint64_t>(
            std::uint64_t{periodFrames} * 1000 / static_cast<std::uint64_t>(std::max(format.sampleRate, 1)), 1,
            kPeriodMicroseconds / 1000));
        return std::make_unique<AlsaStream>(std::move(pcm), deviceFds, periodMs);
    }

private:
    const std::string device_;
};

} // namespace

std::unique_ptr<AudioOutput> makeAlsaAudioOutput(std::string deviceName)
{
    return std::make_unique<AlsaAudioOutput>(std::move(deviceName));
}

} // namespace playback
