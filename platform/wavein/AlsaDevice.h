#pragma once
// An open device of the wave input's ALSA backend, as its two sides share it:
// the caller's (AlsaWaveInput.cpp: the WaveInput calls) and the capture
// thread's (AlsaCapture.cpp). Internal to the backend: with those two sources
// the only place of the capture side that names ALSA.
//
// Who touches what: the queue is shared as CaptureQueue.h says; the PCM, the
// poll table, the outage and the times of the last audio are the capture
// thread's while it runs and the caller's once it has stopped (a join orders
// them); the atomics are read and cleared by the caller while it runs.

#include "platform/wavein/AlsaWaveInput.h"
#include "platform/wavein/CaptureQueue.h"
#include "platform/wavein/OutageRecord.h"
#include "platform/wavein/StreamFrames.h"
#include "platform/wavein/WaveInput.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace wavein {

// The ring holds this much audio for a caller that is late with its buffers.
constexpr std::size_t kRingSeconds = 8;
constexpr std::size_t kMinRingBytes = 64 * 1024;

using Clock = std::chrono::steady_clock;

// Room for the poll descriptors of any device reopened in place of the first:
// the capture thread allocates nothing, so the table is sized at open.
constexpr int kMinPollFds = 8;

// The time from one read of the device to the next, in milliseconds (see
// AlsaCapture.cpp).
int readIntervalMs(snd_pcm_t* pcm, std::uint32_t samplesPerSec);

// A started capture's outage, from its failure to the first audio after it.
// The capture thread's while it runs, the caller's once it has stopped.
struct Outage {
    bool active = false;      // from the failure until audio is back
    Clock::time_point since;  // the last audio read before the failure
    std::size_t attempts = 0; // reopens that have failed
    Clock::time_point nextAttempt;
    Clock::time_point lastLine; // the failure's or the last reminder's edge
    const char* reason = "";    // of the failure, then of the last attempt
};

struct AlsaDevice {
    AlsaDevice(std::string deviceName, const ReopenPolicy& policy, snd_pcm_t* pcm, const WaveFormatEx& format,
               NotificationTarget& target, HWAVEIN handle, std::size_t periodFrames, int wakeFd,
               int devicePollFds)
        : pcm(pcm),
          target(&target),
          handle(handle),
          deviceName(std::move(deviceName)),
          policy(policy),
          format(format),
          frameBytes(format.blockAlign),
          queue(std::max(kRingSeconds * format.avgBytesPerSec, kMinRingBytes), frameBytes, target,
                handle),
          scratch(std::max<std::size_t>(periodFrames * frameBytes, 16 * 1024) / frameBytes * frameBytes),
          pollFds(static_cast<std::size_t>(std::max(devicePollFds, kMinPollFds)) + 1),
          devicePollFds(devicePollFds),
          wakeFd(wakeFd),
          pollTimeoutMs(static_cast<int>(
              std::clamp<std::size_t>(2 * periodFrames * 1000 / format.samplesPerSec, 20, 200))),
          readInterval(readIntervalMs(pcm, format.samplesPerSec)),
          samplesPerSec(format.samplesPerSec),
          streamFrames(format.samplesPerSec)
    {
        queue.setFormat(frameBytes, format.avgBytesPerSec);
    }

    ~AlsaDevice()
    {
        stopCapture();
        if (pcm)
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

    // The frames captured in `span` at the format's rate.
    std::uint64_t framesIn(Clock::duration span) const
    {
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(span).count();
        return micros > 0 ? static_cast<std::uint64_t>(micros) * samplesPerSec / 1'000'000 : 0;
    }

    // Null while a failed device has not been reopened. The capture thread
    // replaces it while it runs; the caller's thread uses it only while no
    // capture thread runs.
    snd_pcm_t* pcm;
    NotificationTarget* target;
    HWAVEIN handle;
    const std::string deviceName;
    const ReopenPolicy policy;
    const WaveFormatEx format;
    const std::size_t frameBytes;
    CaptureQueue queue;
    // Where audio goes when the ring is full: read from the device and dropped,
    // so that the device itself does not overrun as well.
    std::vector<char> scratch;
    // The device's descriptors, then the wake-up eventfd.
    std::vector<pollfd> pollFds;
    int devicePollFds;
    const int wakeFd;
    const int pollTimeoutMs;
    const std::chrono::milliseconds readInterval;
    const std::uint32_t samplesPerSec;

    std::thread thread;
    std::atomic<bool> stopRequested{false};
    std::atomic<std::uint32_t> deviceOverruns{0};
    std::atomic<std::uint64_t> overrunFrames{0};
    // The last error the capture thread of a kept device (see mends) could not
    // recover from; it then stops reading until reset.
    std::atomic<int> deviceError{0};
    // A failure mended by reopening, for the caller's capture; a device kept
    // for a continuation only records its error, and is not continued.
    bool mends = true;
    // The last error met on the device, for the failure's reason.
    int lastError = 0;
    // When audio was last read, and whether any was since the (re)start.
    Clock::time_point lastAudio;
    bool heard = false;
    // The most audio the device has had ready at one read: a source that
    // hands its audio over in blocks (a sound server's generator source
    // delivers 2 s at a time) is quiet that long between them without having
    // failed. Kept across reopens and continuations: it is the source's.
    Clock::duration longestBlock{0};
    Outage outage;
    OutageRecord outages;
    // The stream being captured and the first frame delivered since the
    // start; shared as StreamFrames.h says.
    StreamFrames streamFrames;
    // Taken over from a closed device: the next start goes on with the running
    // device and the audio held since that device's last reset.
    bool continuing = false;
};

// snd_pcm_open of a capture device. ALSA reads its configuration once per
// process, and a configuration may depend on what runs when it is read (the
// sound server's plugin is made the "default" device only if the server runs
// then): an open that fails reads the configuration afresh and tries once
// more, so a sound server that came up after the program is found.
int openCapture(snd_pcm_t** pcm, const std::string& deviceName, int mode);

// Sets the device to the format exactly. The period and buffer sizes are
// wishes: a device that refuses them is configured with its own.
MMRESULT configure(snd_pcm_t* pcm, const WaveFormatEx& format, snd_pcm_uframes_t* periodFrames);

// How far a drain goes: a reset takes everything up to the moment the device
// is found empty; the capture thread stops once it has read what the device
// reported, since audio arriving after that wakes its next poll anyway (and
// asking the device again costs each wake-up another round trip to a sound
// server).
enum class Drain { untilEmpty, whatIsReported };

// A new stream begins on the device (a start, a reopen, an overrun
// recovered): its frames are counted afresh, its origin found at its first
// audio.
void beginStream(AlsaDevice& d);

// Reads what the device holds into the ring, handing it on to the queued
// buffers between reads so the ring fills only while no buffer is queued.
// False (with lastError) when the device failed.
bool drainDevice(AlsaDevice& d, Drain drain);

// The device in use failed, or a reopened one failed before any audio came:
// it is closed and a reopen scheduled. Only the first failure of an outage is
// an edge for the caller; the back-off goes on across devices that fail again.
void deviceFailed(AlsaDevice& d, const char* reason);

// The capture thread's body, from start to the stop request.
void captureLoop(AlsaDevice& d);

} // namespace wavein
