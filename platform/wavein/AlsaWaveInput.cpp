// Wave input on an ALSA capture device.
//
// Each open device has a capture thread from start to reset (or close). The
// thread waits on the device's poll descriptors and a wake-up eventfd, drains
// everything the device holds into the device's ring (see CaptureQueue) and
// moves it on into the queued buffers, then rests on the eventfd alone until a
// fifth of a second has passed since it woke. It never allocates, never waits
// for the caller's thread and never touches a file; what it cannot keep it
// counts, and the caller's thread reports the counts on the debug channel.
//
// A reset leaves the device running, unread; a close right after it (nothing
// held, nothing lost) hands the still-running device to a GraceKeeper, whose
// capture thread goes on reading into the ring. An open of the same format
// within the grace period takes that device over, and its start goes on with
// the held audio: the stream continues at the frame after the last one the
// reset handed over. Otherwise the keeper closes the device and what it held
// is dropped.

#include "platform/wavein/AlsaWaveInput.h"

#include "platform/debug/DebugOutput.h"
#include "platform/wavein/CaptureQueue.h"
#include "platform/wavein/GraceKeeper.h"
#include "platform/wavein/HandleTable.h"
#include "platform/wavein/LostAudio.h"
#include "platform/wavein/WaveChecks.h"
#include "platform/wavein/WaveInput.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace wavein {
namespace {

// The ring holds this much audio for a caller that is late with its buffers.
constexpr std::size_t kRingSeconds = 8;
constexpr std::size_t kMinRingBytes = 64 * 1024;
// Device timing asked for; a device that cannot do it keeps its own. The ring,
// not the period, is what protects against a late caller. The period is what
// a sound server hands over at a time, so it bounds how far the audio that a
// reset can take lags behind the stop: it holds about 16 KiB and lasts 100 to
// 200 ms. How often the thread wakes is the read interval's (below).
// Audio a period brings in beyond the buffers queued at a reset stays held for
// the caller (see reset).
constexpr unsigned kMinPeriodMicroseconds = 100'000;
constexpr unsigned kMaxPeriodMicroseconds = 200'000;
constexpr std::uint64_t kMaxPeriodBytes = 16 * 1024;
constexpr unsigned kBufferMicroseconds = 2'000'000;
// How often the capture thread reads the device: a device (a sound server
// above all) signals every period, but each wake-up of the thread costs the
// whole process CPU time, and so does each buffer it hands back in a wake-up
// of its own. Reading once per fifth of a second still hands a filled buffer
// back within that much, and the period stays as short as the stop needs: a
// reset reads the device to the end whenever it comes (see reset). The device
// buffers the audio meanwhile, so the rest is never more than a quarter of its
// buffer.
constexpr int kReadIntervalMs = 200;

unsigned periodMicroseconds(const WaveFormatEx& format)
{
    const std::uint64_t fitting = kMaxPeriodBytes * 1'000'000 / std::max<std::uint32_t>(format.avgBytesPerSec, 1);
    return static_cast<unsigned>(std::clamp<std::uint64_t>(fitting, kMinPeriodMicroseconds, kMaxPeriodMicroseconds));
}

// The time from one read of the device to the next, in milliseconds: the read
// interval, shortened to a quarter of the buffer the device took.
int readIntervalMs(snd_pcm_t* pcm, std::uint32_t samplesPerSec)
{
    snd_pcm_uframes_t bufferFrames = 0;
    snd_pcm_uframes_t periodFrames = 0;
    if (snd_pcm_get_params(pcm, &bufferFrames, &periodFrames) < 0 || samplesPerSec == 0)
        return 0;
    const std::uint64_t quarterMs = std::uint64_t{bufferFrames} * 1000 / 4 / samplesPerSec;
    return static_cast<int>(std::min<std::uint64_t>(kReadIntervalMs, quarterMs));
}
// A bound on reads in one wake-up, so that a stop request is seen promptly even
// from a device that always has more.
constexpr int kMaxReadsPerWake = 64;

struct AlsaDevice {
    AlsaDevice(snd_pcm_t* pcm, const WaveFormatEx& format, NotificationTarget& target, HWAVEIN handle,
               std::size_t periodFrames, int wakeFd, int devicePollFds)
        : pcm(pcm),
          target(&target),
          format(format),
          frameBytes(format.blockAlign),
          queue(std::max(kRingSeconds * format.avgBytesPerSec, kMinRingBytes), frameBytes, target,
                handle),
          scratch(std::max<std::size_t>(periodFrames * frameBytes, 16 * 1024) / frameBytes * frameBytes),
          pollFds(static_cast<std::size_t>(devicePollFds) + 1),
          devicePollFds(devicePollFds),
          wakeFd(wakeFd),
          pollTimeoutMs(static_cast<int>(
              std::clamp<std::size_t>(2 * periodFrames * 1000 / format.samplesPerSec, 20, 200))),
          readInterval(readIntervalMs(pcm, format.samplesPerSec)),
          samplesPerSec(format.samplesPerSec)
    {
        queue.setFormat(frameBytes, format.avgBytesPerSec);
    }

    ~AlsaDevice()
    {
        stopCapture();
        snd_pcm_close(pcm);
        ::close(wakeFd);
    }

    bool capturing() const { return thread.joinable(); }

    void stopCapture()
    {
        if (!thread.joinable())
            return;
        stopRequested.store(true, std::memory_order_release);
        wake();
        thread.join();
    }

    void wake() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
    }

    snd_pcm_t* const pcm;
    NotificationTarget* target;
    const WaveFormatEx format;
    const std::size_t frameBytes;
    CaptureQueue queue;
    // Where audio goes when the ring is full: read from the device and dropped,
    // so that the device itself does not overrun as well.
    std::vector<char> scratch;
    // The device's descriptors, then the wake-up eventfd.
    std::vector<pollfd> pollFds;
    const int devicePollFds;
    const int wakeFd;
    const int pollTimeoutMs;
    const std::chrono::milliseconds readInterval;
    const std::uint32_t samplesPerSec;

    std::thread thread;
    std::atomic<bool> stopRequested{false};
    std::atomic<std::uint32_t> deviceOverruns{0};
    std::atomic<std::uint64_t> overrunFrames{0};
    // The last error the capture thread could not recover from; it then stops
    // reading until reset.
    std::atomic<int> deviceError{0};
    // Taken over from a closed device: the next start goes on with the running
    // device and the audio held since that device's last reset.
    bool continuing = false;
};

bool sameFormat(const WaveFormatEx& a, const WaveFormatEx& b)
{
    return a.formatTag == b.formatTag && a.channels == b.channels && a.samplesPerSec == b.samplesPerSec &&
           a.avgBytesPerSec == b.avgBytesPerSec && a.blockAlign == b.blockAlign &&
           a.bitsPerSample == b.bitsPerSample && a.extraSize == b.extraSize;
}

// --- capture side ----------------------------------------------------------

// The frames an overrun costs, asked of the device before it is recovered:
// what its buffer held (preparing it again drops that) and what arrived since
// it stopped.
std::uint64_t framesLostInOverrun(AlsaDevice& d)
{
    snd_pcm_uframes_t bufferFrames = 0;
    snd_pcm_uframes_t periodFrames = 0;
    if (snd_pcm_get_params(d.pcm, &bufferFrames, &periodFrames) < 0)
        bufferFrames = 0;
    snd_pcm_status_t* status;
    snd_pcm_status_alloca(&status);
    std::uint64_t sinceStop = 0;
    if (snd_pcm_status(d.pcm, status) == 0 && snd_pcm_status_get_state(status) == SND_PCM_STATE_XRUN) {
        snd_timestamp_t now;
        snd_timestamp_t stopped;
        snd_pcm_status_get_tstamp(status, &now);
        snd_pcm_status_get_trigger_tstamp(status, &stopped);
        const std::int64_t micros = (static_cast<std::int64_t>(now.tv_sec) - stopped.tv_sec) * 1'000'000 +
                                    (now.tv_usec - stopped.tv_usec);
        if (micros > 0)
            sinceStop = static_cast<std::uint64_t>(micros) * d.samplesPerSec / 1'000'000;
    }
    return bufferFrames + sinceStop;
}

// Recovers from a read error; false when the device cannot go on.
bool recover(AlsaDevice& d, long err)
{
    if (err == -EAGAIN || err == -EINTR)
        return true;
    if (err == -EPIPE) {
        d.deviceOverruns.fetch_add(1, std::memory_order_relaxed);
        d.overrunFrames.fetch_add(framesLostInOverrun(d), std::memory_order_relaxed);
    }
    int result = snd_pcm_recover(d.pcm, static_cast<int>(err), 1);
    if (result == 0 && snd_pcm_state(d.pcm) == SND_PCM_STATE_PREPARED)
        result = snd_pcm_start(d.pcm);
    if (result < 0) {
        d.deviceError.store(result, std::memory_order_relaxed);
        return false;
    }
    return true;
}

// How far a drain goes: a reset takes everything up to the moment the device
// is found empty; the capture thread stops once it has read what the device
// reported, since audio arriving after that wakes its next poll anyway (and
// asking the device again costs each wake-up another round trip to a sound
// server).
enum class Drain { untilEmpty, whatIsReported };

// Reads what the device holds into the ring, handing it on to the queued
// buffers between reads so the ring fills only while no buffer is queued.
// False when the device failed.
bool drainDevice(AlsaDevice& d, Drain drain)
{
    for (int reads = 0; reads < kMaxReadsPerWake; ++reads) {
        d.queue.fillBuffers();
        const snd_pcm_sframes_t avail = snd_pcm_avail_update(d.pcm);
        if (avail < 0) {
            if (!recover(d, avail))
                return false;
            continue;
        }
        if (avail == 0)
            return true;
        const std::span<char> space = d.queue.freeSpan();
        const bool ringFull = space.empty();
        char* const dest = ringFull ? d.scratch.data() : space.data();
        const std::size_t room = ringFull ? d.scratch.size() : space.size();
        const auto frames = std::min<snd_pcm_uframes_t>(static_cast<snd_pcm_uframes_t>(avail),
                                                        room / d.frameBytes);
        const snd_pcm_sframes_t got = snd_pcm_readi(d.pcm, dest, frames);
        if (got == -EAGAIN)
            return true;
        if (got < 0) {
            if (!recover(d, got))
                return false;
            continue;
        }
        const std::size_t bytes = static_cast<std::size_t>(got) * d.frameBytes;
        if (ringFull)
            d.queue.drop(bytes);
        else
            d.queue.commit(bytes);
        if (drain == Drain::whatIsReported && got == avail)
            break;
    }
    d.queue.fillBuffers();
    return true;
}

void captureLoop(AlsaDevice& d)
{
    const int deviceFds = snd_pcm_poll_descriptors(d.pcm, d.pollFds.data(),
                                                   static_cast<unsigned>(d.devicePollFds));
    const int count = std::max(deviceFds, 0);
    pollfd& wakeFd = d.pollFds[static_cast<std::size_t>(count)];
    wakeFd = {d.wakeFd, POLLIN, 0};
    bool deviceOk = deviceFds >= 0;
    if (!deviceOk)
        d.deviceError.store(deviceFds, std::memory_order_relaxed);

    while (!d.stopRequested.load(std::memory_order_acquire)) {
        // A failed device is left alone; only the wake-up is watched then.
        pollfd* const fds = deviceOk ? d.pollFds.data() : &wakeFd;
        const nfds_t nfds = deviceOk ? static_cast<nfds_t>(count) + 1 : 1;
        const int ready = ::poll(fds, nfds, deviceOk ? d.pollTimeoutMs : -1);
        if (ready > 0 && (wakeFd.revents & POLLIN)) {
            std::uint64_t value;
            [[maybe_unused]] const ssize_t n = ::read(d.wakeFd, &value, sizeof value);
        }
        if (d.stopRequested.load(std::memory_order_acquire))
            break;
        if (!deviceOk)
            continue;
        const auto woke = std::chrono::steady_clock::now();
        if (ready > 0 && count > 0) {
            // Lets plugins clear their own wake-up state; what is readable is
            // asked of the device below either way.
            unsigned short revents = 0;
            snd_pcm_poll_descriptors_revents(d.pcm, d.pollFds.data(), static_cast<unsigned>(count),
                                             &revents);
        }
        deviceOk = drainDevice(d, Drain::whatIsReported);
        // The rest: a stop, or a buffer added while audio is held, ends it
        // through the eventfd, which the poll above then reads.
        const auto restMs = std::chrono::duration_cast<std::chrono::milliseconds>(
            woke + d.readInterval - std::chrono::steady_clock::now());
        if (deviceOk && restMs.count() > 0) {
            pollfd rest{d.wakeFd, POLLIN, 0};
            ::poll(&rest, 1, static_cast<int>(restMs.count()));
        }
    }
}

// --- caller's side ---------------------------------------------------------

void reportProblems(AlsaDevice& d)
{
    d.queue.reportLosses();
    if (const std::uint32_t overruns = d.deviceOverruns.exchange(0, std::memory_order_relaxed)) {
        debug::write("Audio input overrun: the sound device's buffer overflowed " +
                        std::to_string(overruns) + (overruns == 1 ? " time" : " times") +
                        " and its audio was lost\n");
        countFramesLost(d.overrunFrames.exchange(0, std::memory_order_relaxed));
    }
    if (const int err = d.deviceError.exchange(0, std::memory_order_relaxed)) {
        debug::write(std::string("Audio input stopped: the sound device failed (") +
                        snd_strerror(err) + ")\n");
    }
}

// Sets the device to the format exactly. The period and buffer sizes are
// wishes: a device that refuses them is configured with its own.
MMRESULT configure(snd_pcm_t* pcm, const WaveFormatEx& format, snd_pcm_uframes_t* periodFrames)
{
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    const snd_pcm_format_t sampleFormat = format.bitsPerSample == 8 ? SND_PCM_FORMAT_U8
                                                                    : SND_PCM_FORMAT_S16_LE;
    for (const bool withTiming : {true, false}) {
        if (snd_pcm_hw_params_any(pcm, hw) < 0)
            return MMSYSERR_NODRIVER;
        if (snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
            snd_pcm_hw_params_set_format(pcm, hw, sampleFormat) < 0 ||
            snd_pcm_hw_params_set_channels(pcm, hw, format.channels) < 0 ||
            snd_pcm_hw_params_set_rate(pcm, hw, format.samplesPerSec, 0) < 0)
            return WAVERR_BADFORMAT;
        if (withTiming) {
            unsigned bufferTime = kBufferMicroseconds;
            unsigned periodTime = periodMicroseconds(format);
            int dir = 0;
            snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferTime, &dir);
            dir = 0;
            snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodTime, &dir);
        }
        if (snd_pcm_hw_params(pcm, hw) == 0) {
            int dir = 0;
            if (snd_pcm_hw_params_get_period_size(hw, periodFrames, &dir) < 0 || *periodFrames == 0)
                *periodFrames = format.samplesPerSec / 40;
            return MMSYSERR_NOERROR;
        }
    }
    return WAVERR_BADFORMAT;
}

class AlsaWaveInput final : public WaveInput {
public:
    AlsaWaveInput(std::string deviceName, std::chrono::milliseconds grace)
        : deviceName_(std::move(deviceName)), kept_(grace)
    {
    }

    // Devices still open are closed without notifications: their windows may be
    // gone by now.
    ~AlsaWaveInput() override { devices_.removeAll(); }

    MMRESULT open(HWAVEIN* handle, std::uint32_t deviceId, const WaveFormatEx& format,
                  NotificationTarget* target, std::uintptr_t /*instance*/, std::uint32_t flags) override
    {
        if (handle)
            *handle = nullptr;
        if (const MMRESULT r = checkOpenArguments(handle, deviceId, target, flags))
            return r;
        if (const MMRESULT r = checkFormat(format))
            return r;
        if (std::unique_ptr<AlsaDevice> kept = kept_.take()) {
            if (HWAVEIN h = takeOver(std::move(kept), format, *target)) {
                *handle = h;
                return MMSYSERR_NOERROR;
            }
        }

        snd_pcm_t* pcm = nullptr;
        if (const int err = snd_pcm_open(&pcm, deviceName_.c_str(), SND_PCM_STREAM_CAPTURE, 0); err < 0)
            return err == -EBUSY ? MMSYSERR_ALLOCATED : MMSYSERR_NODRIVER;
        snd_pcm_uframes_t periodFrames = 0;
        MMRESULT result = configure(pcm, format, &periodFrames);
        const int devicePollFds = snd_pcm_poll_descriptors_count(pcm);
        if (result == MMSYSERR_NOERROR && (snd_pcm_nonblock(pcm, 1) < 0 || devicePollFds < 0))
            result = MMSYSERR_NODRIVER;
        const int wakeFd = result == MMSYSERR_NOERROR ? ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC) : -1;
        if (result == MMSYSERR_NOERROR && wakeFd < 0)
            result = MMSYSERR_NOMEM;
        if (result != MMSYSERR_NOERROR) {
            snd_pcm_close(pcm);
            return result;
        }

        // From here the device owns the PCM and the eventfd.
        *handle = devices_.insert([&](HWAVEIN h) -> std::unique_ptr<AlsaDevice> {
            try {
                return std::make_unique<AlsaDevice>(pcm, format, *target, h, periodFrames, wakeFd,
                                                    devicePollFds);
            } catch (const std::bad_alloc&) {
                snd_pcm_close(pcm);
                ::close(wakeFd);
                return nullptr;
            }
        });
        if (!*handle)
            return MMSYSERR_NOMEM;
        target->postMessage(MM_WIM_OPEN, reinterpret_cast<std::uintptr_t>(*handle), 0);
        return MMSYSERR_NOERROR;
    }

    MMRESULT prepareHeader(HWAVEIN handle, WaveHdr* header, std::uint32_t size) override
    {
        AlsaDevice* d = devices_.find(handle);
        if (!d)
            return MMSYSERR_INVALHANDLE;
        if (const MMRESULT r = checkHeader(header, size))
            return r;
        // A queued header is prepared already; its flags are the capture side's.
        if (!d->queue.isQueued(header))
            header->flags |= WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }

    MMRESULT unprepareHeader(HWAVEIN handle, WaveHdr* header, std::uint32_t size) override
    {
        AlsaDevice* d = devices_.find(handle);
        if (!d)
            return MMSYSERR_INVALHANDLE;
        if (const MMRESULT r = checkHeader(header, size))
            return r;
        if (d->queue.isQueued(header))
            return WAVERR_STILLPLAYING;
        header->flags &= ~WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }

    MMRESULT addBuffer(HWAVEIN handle, WaveHdr* header, std::uint32_t size) override
    {
        AlsaDevice* d = devices_.find(handle);
        if (!d)
            return MMSYSERR_INVALHANDLE;
        if (const MMRESULT r = checkHeader(header, size))
            return r;
        if (d->queue.isQueued(header))
            return WAVERR_STILLPLAYING;
        if (!(header->flags & WHDR_PREPARED))
            return WAVERR_UNPREPARED;
        d->queue.add(header);
        // Held audio goes into the new buffer now rather than at the next period;
        // in steady recording nothing is held, and the thread sleeps on.
        if (d->capturing() && d->queue.isHoldingAudio())
            d->wake();
        reportProblems(*d);
        return MMSYSERR_NOERROR;
    }

    MMRESULT start(HWAVEIN handle) override
    {
        AlsaDevice* d = devices_.find(handle);
        if (!d)
            return MMSYSERR_INVALHANDLE;
        if (d->capturing())
            return MMSYSERR_NOERROR;
        if (d->continuing) {
            d->continuing = false;
            return startCapture(*d) ? MMSYSERR_NOERROR : MMSYSERR_NOMEM;
        }
        // Audio from before a reset that no buffer took ends here, and the
        // device, left running by the reset, starts afresh.
        d->queue.discardHeld();
        reportProblems(*d);
        if (snd_pcm_state(d->pcm) != SND_PCM_STATE_PREPARED) {
            snd_pcm_drop(d->pcm);
            if (snd_pcm_prepare(d->pcm) < 0)
                return MMSYSERR_ERROR;
        }
        if (snd_pcm_start(d->pcm) < 0)
            return MMSYSERR_ERROR;
        if (!startCapture(*d)) {
            snd_pcm_drop(d->pcm);
            snd_pcm_prepare(d->pcm);
            return MMSYSERR_NOMEM;
        }
        return MMSYSERR_NOERROR;
    }

    MMRESULT reset(HWAVEIN handle) override
    {
        AlsaDevice* d = devices_.find(handle);
        if (!d)
            return MMSYSERR_INVALHANDLE;
        if (d->capturing()) {
            d->stopCapture();
            // What the device holds already belongs to the recording.
            if (snd_pcm_state(d->pcm) == SND_PCM_STATE_RUNNING)
                drainDevice(*d, Drain::untilEmpty);
        }
        // With the capture thread gone this thread fills the buffers: what they
        // cannot take stays held for buffers added before the next start. The
        // device itself runs on unread, for a close that hands it over (see
        // close); a start drops what it captured meanwhile.
        d->queue.returnAll();
        reportProblems(*d);
        return MMSYSERR_NOERROR;
    }

    MMRESULT close(HWAVEIN handle) override
    {
        AlsaDevice* d = devices_.find(handle);
        if (!d)
            return MMSYSERR_INVALHANDLE;
        if (d->queue.hasQueued())
            return WAVERR_STILLPLAYING;
        // Reset with everything taken: the stream may go on in the next open.
        const bool mayContinue = !d->capturing() && !d->continuing && d->queue.heldBytes() == 0 &&
                                 d->deviceError.load(std::memory_order_relaxed) == 0 &&
                                 snd_pcm_state(d->pcm) == SND_PCM_STATE_RUNNING;
        d->stopCapture();
        // A device taken over and closed again before its start holds what it
        // captured after the previous close: never the caller's, so not lost.
        if (d->continuing)
            d->queue.dropHeld();
        d->queue.discardHeld();
        reportProblems(*d);
        NotificationTarget* target = d->target;
        std::unique_ptr<AlsaDevice> device = devices_.remove(handle);
        if (mayContinue && startCapture(*device))
            kept_.keep(std::move(device));
        device.reset(); // closes the PCM and frees the ring
        target->postMessage(MM_WIM_CLOSE, reinterpret_cast<std::uintptr_t>(handle), 0);
        return MMSYSERR_NOERROR;
    }

private:
    static bool startCapture(AlsaDevice& d)
    {
        d.stopRequested.store(false, std::memory_order_relaxed);
        try {
            d.thread = std::thread(captureLoop, std::ref(d));
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    // Gives a device kept since its close a new handle, when it captures
    // `format` and has lost nothing since; null (and the device closed) when not.
    HWAVEIN takeOver(std::unique_ptr<AlsaDevice> kept, const WaveFormatEx& format, NotificationTarget& target)
    {
        kept->stopCapture();
        if (!sameFormat(kept->format, format) || kept->deviceError.load(std::memory_order_relaxed) != 0 ||
            kept->deviceOverruns.load(std::memory_order_relaxed) != 0 || kept->queue.hasLost() ||
            snd_pcm_state(kept->pcm) != SND_PCM_STATE_RUNNING)
            return nullptr; // what it held was captured after a stop: no loss

        const HWAVEIN handle = devices_.insert([&](HWAVEIN h) {
            kept->queue.rebind(target, h);
            kept->target = &target;
            kept->continuing = true;
            return std::move(kept);
        });
        target.postMessage(MM_WIM_OPEN, reinterpret_cast<std::uintptr_t>(handle), 0);
        return handle;
    }

    const std::string deviceName_;
    HandleTable<AlsaDevice> devices_;
    GraceKeeper<AlsaDevice> kept_;
};

} // namespace

std::unique_ptr<WaveInput> makeAlsaWaveInput(std::string deviceName, std::chrono::milliseconds grace)
{
    return std::make_unique<AlsaWaveInput>(std::move(deviceName), grace);
}

} // namespace wavein
