// The wave input's ALSA backend: the WaveInput calls, on the caller's thread,
// over devices that a capture thread each reads (see AlsaDevice.h and
// AlsaCapture.cpp).
//
// A reset leaves the device running, unread; a close right after it (nothing
// held, nothing lost) hands the still-running device to a GraceKeeper, whose
// capture thread goes on reading into the ring. An open of the same format
// within the grace period takes that device over, and its start goes on with
// the held audio: the stream continues at the frame after the last one the
// reset handed over. Otherwise the keeper closes the device and what it held
// is dropped.
//
// A device whose capture failed is reopened by its capture thread; a reset or
// close stops that thread, counts the outage's loss so far (settleOutage) and
// a start after a reset goes on reopening.

#include "platform/wavein/AlsaWaveInput.h"

#include "platform/debug/DebugOutput.h"
#include "platform/wavein/AlsaDevice.h"
#include "platform/wavein/GraceKeeper.h"
#include "platform/wavein/HandleTable.h"
#include "platform/wavein/LostAudio.h"
#include "platform/wavein/WaveChecks.h"

#include <sys/eventfd.h>

#include <cerrno>
#include <new>
#include <string>
#include <system_error>

namespace wavein {
namespace {

bool sameFormat(const WaveFormatEx& a, const WaveFormatEx& b)
{
    return a.formatTag == b.formatTag && a.channels == b.channels && a.samplesPerSec == b.samplesPerSec &&
           a.avgBytesPerSec == b.avgBytesPerSec && a.blockAlign == b.blockAlign &&
           a.bitsPerSample == b.bitsPerSample && a.extraSize == b.extraSize;
}

// With the capture thread stopped: counts what an outage still on has cost up
// to now and what returns not taken cost, and drops their records. A device
// still away is reopened by the next start.
void settleOutage(AlsaDevice& d)
{
    d.outages.settle();
    if (d.outage.active) {
        countFramesLost(d.framesIn(Clock::now() - d.outage.since));
        d.outage.active = false;
    }
}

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

class AlsaWaveInput final : public WaveInput {
public:
    AlsaWaveInput(std::string deviceName, std::chrono::milliseconds grace, ReopenPolicy policy)
        : deviceName_(std::move(deviceName)), policy_(std::move(policy)), kept_(grace)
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
        if (const int err = openCapture(&pcm, deviceName_, 0); err < 0)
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
                return std::make_unique<AlsaDevice>(deviceName_, policy_, pcm, format, *target, h, periodFrames,
                                                    wakeFd, devicePollFds);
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
            // The held audio is the stream's next frames.
            d->streamFrames.restart(d->queue.heldBytes() / d->frameBytes);
            return startCapture(*d) ? MMSYSERR_NOERROR : MMSYSERR_NOMEM;
        }
        // Audio from before a reset that no buffer took ends here, and the
        // device, left running by the reset, starts afresh.
        d->queue.discardHeld();
        reportProblems(*d);
        d->streamFrames.restart(0);
        // A device still away after an outage is reopened by the capture
        // thread, which begins its stream.
        if (!d->pcm)
            return startCapture(*d) ? MMSYSERR_NOERROR : MMSYSERR_NOMEM;
        if (snd_pcm_state(d->pcm) != SND_PCM_STATE_PREPARED) {
            snd_pcm_drop(d->pcm);
            if (snd_pcm_prepare(d->pcm) < 0)
                return MMSYSERR_ERROR;
        }
        if (snd_pcm_start(d->pcm) < 0)
            return MMSYSERR_ERROR;
        beginStream(*d);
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
            if (d->pcm && snd_pcm_state(d->pcm) == SND_PCM_STATE_RUNNING && !drainDevice(*d, Drain::untilEmpty) &&
                d->mends)
                deviceFailed(*d, snd_strerror(d->lastError));
        }
        settleOutage(*d);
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
                                 d->deviceError.load(std::memory_order_relaxed) == 0 && d->pcm &&
                                 snd_pcm_state(d->pcm) == SND_PCM_STATE_RUNNING;
        d->stopCapture();
        settleOutage(*d);
        // A device taken over and closed again before its start holds what it
        // captured after the previous close: never the caller's, so not lost.
        if (d->continuing)
            d->queue.dropHeld();
        d->queue.discardHeld();
        reportProblems(*d);
        NotificationTarget* target = d->target;
        std::unique_ptr<AlsaDevice> device = devices_.remove(handle);
        device->mends = false;
        if (mayContinue && startCapture(*device))
            kept_.keep(std::move(device));
        device.reset(); // closes the PCM and frees the ring
        target->postMessage(MM_WIM_CLOSE, reinterpret_cast<std::uintptr_t>(handle), 0);
        return MMSYSERR_NOERROR;
    }

    MMRESULT takeOutage(HWAVEIN handle, InputOutage* outage) override
    {
        AlsaDevice* d = devices_.find(handle);
        if (!d)
            return MMSYSERR_INVALHANDLE;
        if (!outage)
            return MMSYSERR_INVALPARAM;
        *outage = d->outages.take();
        return MMSYSERR_NOERROR;
    }

    MMRESULT firstFrameTime(HWAVEIN handle, std::optional<StreamFrame>* first) override
    {
        AlsaDevice* d = devices_.find(handle);
        if (!d)
            return MMSYSERR_INVALHANDLE;
        if (!first)
            return MMSYSERR_INVALPARAM;
        *first = d->streamFrames.first();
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
        if (!sameFormat(kept->format, format) || !kept->pcm || kept->deviceError.load(std::memory_order_relaxed) != 0 ||
            kept->deviceOverruns.load(std::memory_order_relaxed) != 0 || kept->queue.hasLost() ||
            snd_pcm_state(kept->pcm) != SND_PCM_STATE_RUNNING)
            return nullptr; // what it held was captured after a stop: no loss

        const HWAVEIN handle = devices_.insert([&](HWAVEIN h) {
            kept->queue.rebind(target, h);
            kept->target = &target;
            kept->handle = h;
            kept->mends = true;
            kept->continuing = true;
            return std::move(kept);
        });
        target.postMessage(MM_WIM_OPEN, reinterpret_cast<std::uintptr_t>(handle), 0);
        return handle;
    }

    const std::string deviceName_;
    const ReopenPolicy policy_;
    HandleTable<AlsaDevice> devices_;
    GraceKeeper<AlsaDevice> kept_;
};

} // namespace

std::unique_ptr<WaveInput> makeAlsaWaveInput(std::string deviceName, std::chrono::milliseconds grace,
                                             ReopenPolicy policy)
{
    return std::make_unique<AlsaWaveInput>(std::move(deviceName), grace, std::move(policy));
}

} // namespace wavein
