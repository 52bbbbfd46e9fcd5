// The capture thread of the wave input's ALSA backend (see AlsaDevice.h).
//
// Each open device has a capture thread from start to reset (or close). The
// thread waits on the device's poll descriptors and a wake-up eventfd, drains
// everything the device holds into the device's ring (see CaptureQueue) and
// moves it on into the queued buffers, then rests on the eventfd alone until a
// fifth of a second has passed since it woke. It never allocates, never waits
// for the caller's thread and never touches a file; what it cannot keep it
// counts, and the caller's thread reports the counts on the debug channel.
//
// A started device that fails (an error snd_pcm_recover cannot mend, POLLERR or
// POLLHUP, or no audio for a while: see ReopenPolicy) is closed by this thread,
// which reopens the same device with the same format on a back-off and goes on
// filling the queued buffers once audio comes again; reopening is the one thing
// it does that allocates (inside ALSA). It alone touches the PCM while it runs,
// so the caller's reset, start and close only stop it (a wake-up ends any wait
// between attempts) and never wait for a reopen beyond the attempt under way.
// Each edge is posted to the caller through an OutageRecord; the gap is
// measured by the clock.

#include "platform/wavein/AlsaDevice.h"

#include "platform/wavein/LostAudio.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>

namespace wavein {
namespace {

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

// A bound on reads in one wake-up, so that a stop request is seen promptly even
// from a device that always has more.
constexpr int kMaxReadsPerWake = 64;

} // namespace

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

int openCapture(snd_pcm_t** pcm, const std::string& deviceName, int mode)
{
    int err = snd_pcm_open(pcm, deviceName.c_str(), SND_PCM_STREAM_CAPTURE, mode);
    if (err < 0 && err != -EBUSY) {
        // Devices that are open keep their own reference to the configuration
        // they were opened with; only the next opens read the new one.
        snd_config_update_free_global();
        err = snd_pcm_open(pcm, deviceName.c_str(), SND_PCM_STREAM_CAPTURE, mode);
    }
    return err;
}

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

namespace {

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

// Recovers from a read error; false (with lastError) when the device cannot go
// on. An overrun is counted only when the device does go on: a device that
// fails after it, such as a sound server that went away, costs the outage's
// gap instead, measured by the clock.
bool recover(AlsaDevice& d, long err)
{
    if (err == -EAGAIN || err == -EINTR)
        return true;
    const std::uint64_t overrun = err == -EPIPE ? framesLostInOverrun(d) : 0;
    int result = snd_pcm_recover(d.pcm, static_cast<int>(err), 1);
    if (result == 0 && snd_pcm_state(d.pcm) == SND_PCM_STATE_PREPARED)
        result = snd_pcm_start(d.pcm);
    if (result < 0) {
        d.lastError = result;
        return false;
    }
    if (err == -EPIPE) {
        d.deviceOverruns.fetch_add(1, std::memory_order_relaxed);
        d.overrunFrames.fetch_add(overrun, std::memory_order_relaxed);
    }
    // The device started again: the frames it captured no longer follow on
    // from those before at its rate.
    beginStream(d);
    return true;
}

// The clock of the device's time stamps, as its software parameters say.
clockid_t timestampClock(snd_pcm_t* pcm)
{
    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_tstamp_type_t type = SND_PCM_TSTAMP_TYPE_GETTIMEOFDAY;
    if (snd_pcm_sw_params_current(pcm, sw) < 0 || snd_pcm_sw_params_get_tstamp_type(sw, &type) < 0)
        return CLOCK_REALTIME;
    if (type == SND_PCM_TSTAMP_TYPE_MONOTONIC)
        return CLOCK_MONOTONIC;
    if (type == SND_PCM_TSTAMP_TYPE_MONOTONIC_RAW)
        return CLOCK_MONOTONIC_RAW;
    return CLOCK_REALTIME;
}

std::int64_t microsOf(const timespec& t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

// How far an origin by the device's time stamp may lie from one by our own
// reading before the stamp is taken for wrong: the device's buffer, no more,
// can lie between a frame's capture and our read of it.
constexpr std::int64_t kMostStampErrorMicros = 2'500'000;

// The wall-clock time of the stream's frame 0, asked of the device as its
// first audio is there (`avail` frames): the frame it captured at the status's
// time stamp is the one after those read so far and those it holds or has in
// flight (its delay). Where the device gives no usable stamp (none, or one
// further from our own reading than its buffer could explain) it is our own
// clock at this read, less what the device holds.
std::int64_t streamOrigin(AlsaDevice& d, snd_pcm_sframes_t avail)
{
    const std::uint64_t read = d.streamFrames.framesRead();
    const std::int64_t byOurRead =
        wallClockMicros() - StreamFrames::timeOf(0, read + static_cast<std::uint64_t>(avail), d.samplesPerSec);
    snd_pcm_status_t* status;
    snd_pcm_status_alloca(&status);
    if (snd_pcm_status(d.pcm, status) < 0)
        return byOurRead;
    snd_htimestamp_t stamp;
    snd_pcm_status_get_htstamp(status, &stamp);
    const snd_pcm_sframes_t delay = snd_pcm_status_get_delay(status);
    if ((stamp.tv_sec == 0 && stamp.tv_nsec == 0) || delay < 0)
        return byOurRead;
    std::int64_t stampMicros = microsOf(stamp);
    if (const clockid_t clock = timestampClock(d.pcm); clock != CLOCK_REALTIME) {
        timespec wall{};
        timespec other{};
        clock_gettime(CLOCK_REALTIME, &wall);
        clock_gettime(clock, &other);
        stampMicros += microsOf(wall) - microsOf(other);
    }
    const std::int64_t byStamp =
        stampMicros - StreamFrames::timeOf(0, read + static_cast<std::uint64_t>(delay), d.samplesPerSec);
    return std::abs(byStamp - byOurRead) <= kMostStampErrorMicros ? byStamp : byOurRead;
}

// Audio was read: the end of an outage, when one is on. The gap runs from the
// last audio before the failure to the first frame the device holds now
// (`held` frames before now: a source may hand over seconds in one block).
void heardAudio(AlsaDevice& d, snd_pcm_sframes_t held)
{
    const auto now = Clock::now();
    d.longestBlock = std::max<Clock::duration>(
        d.longestBlock, std::chrono::microseconds{static_cast<std::int64_t>(held) * 1'000'000 / d.samplesPerSec});
    if (d.outage.active) {
        const std::uint64_t span = d.framesIn(now - d.outage.since);
        const auto read = static_cast<std::uint64_t>(held);
        const std::uint64_t gap = span > read ? span - read : 0;
        d.outage.active = false;
        d.outages.post(InputOutage::Kind::Back, "", std::chrono::milliseconds{gap * 1000 / d.samplesPerSec}, gap,
                       *d.target, d.handle);
    }
    d.lastAudio = now;
    d.heard = true;
}

} // namespace

void beginStream(AlsaDevice& d)
{
    d.streamFrames.beginStream();
}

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
        if (!d.streamFrames.originKnown())
            d.streamFrames.setOrigin(streamOrigin(d, avail));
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
        if (got > 0)
            heardAudio(d, avail);
        const std::size_t bytes = static_cast<std::size_t>(got) * d.frameBytes;
        if (ringFull)
            d.queue.drop(bytes);
        else
            d.queue.commit(bytes);
        d.streamFrames.read(static_cast<std::uint64_t>(got), d.queue.heldBytes() / d.frameBytes);
        if (drain == Drain::whatIsReported && got == avail)
            break;
    }
    d.queue.fillBuffers();
    return true;
}

namespace {

std::chrono::milliseconds retryDelay(const ReopenPolicy& policy, std::size_t failedAttempts)
{
    if (policy.retryDelays.empty())
        return std::chrono::milliseconds{5000};
    return policy.retryDelays[std::min(failedAttempts, policy.retryDelays.size() - 1)];
}

} // namespace

void deviceFailed(AlsaDevice& d, const char* reason)
{
    const auto now = Clock::now();
    if (d.pcm) {
        snd_pcm_close(d.pcm);
        d.pcm = nullptr;
    }
    if (!d.outage.active) {
        d.outage = Outage{true, d.lastAudio, 0, now + retryDelay(d.policy, 0), now, reason};
        d.outages.post(InputOutage::Kind::Failed, reason, std::chrono::milliseconds{0}, 0, *d.target, d.handle);
        return;
    }
    d.outage.reason = reason;
    d.outage.nextAttempt = now + retryDelay(d.policy, d.outage.attempts);
}

namespace {

// Puts the device's descriptors and then the wake-up eventfd into the poll
// table; the number of the device's, or -1 when they cannot be had.
int attachPollFds(AlsaDevice& d)
{
    const int fds = snd_pcm_poll_descriptors(d.pcm, d.pollFds.data(), static_cast<unsigned>(d.devicePollFds));
    const int count = std::max(fds, 0);
    d.pollFds[static_cast<std::size_t>(count)] = {d.wakeFd, POLLIN, 0};
    return fds < 0 ? -1 : count;
}

// Opens the device afresh with the format, as open does, and starts it. On
// failure the reason is set and nothing is kept.
bool reopen(AlsaDevice& d, const char** reason)
{
    snd_pcm_t* pcm = nullptr;
    if (const int err = openCapture(&pcm, d.deviceName, SND_PCM_NONBLOCK); err < 0) {
        *reason = snd_strerror(err);
        return false;
    }
    snd_pcm_uframes_t periodFrames = 0;
    const int fds = snd_pcm_poll_descriptors_count(pcm);
    int err = 0;
    if (configure(pcm, d.format, &periodFrames) != MMSYSERR_NOERROR)
        *reason = "the device no longer takes the format";
    else if (fds < 0 || static_cast<std::size_t>(fds) >= d.pollFds.size())
        *reason = "the device has more poll descriptors than planned for";
    else if ((err = snd_pcm_start(pcm)) < 0)
        *reason = snd_strerror(err);
    else {
        d.pcm = pcm;
        d.devicePollFds = fds;
        return true;
    }
    snd_pcm_close(pcm);
    return false;
}

// While the device is away: waits for the next attempt (a stop or a buffer
// added ends the wait), reopens, and posts a reminder once per policy.reminder
// while attempts keep failing.
void whileDown(AlsaDevice& d)
{
    d.queue.fillBuffers();
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(d.outage.nextAttempt - Clock::now());
    if (wait.count() > 0) {
        pollfd wake{d.wakeFd, POLLIN, 0};
        if (::poll(&wake, 1, static_cast<int>(std::min<std::int64_t>(wait.count(), 1000))) > 0) {
            std::uint64_t value;
            [[maybe_unused]] const ssize_t n = ::read(d.wakeFd, &value, sizeof value);
        }
        return;
    }
    const char* reason = "";
    const auto now = Clock::now();
    if (reopen(d, &reason)) {
        beginStream(d);
        d.heard = false;
        d.lastAudio = now; // the first audio is waited for from here
        return;
    }
    ++d.outage.attempts;
    d.outage.reason = reason;
    d.outage.nextAttempt = now + retryDelay(d.policy, d.outage.attempts);
    if (now - d.outage.lastLine >= d.policy.reminder) {
        d.outage.lastLine = now;
        d.outages.post(InputOutage::Kind::StillDown, reason,
                       std::chrono::duration_cast<std::chrono::milliseconds>(now - d.outage.since), 0, *d.target,
                       d.handle);
    }
}

// Why a device that did not report an error has failed, or null: it hung up or
// flagged an error on its descriptors (other than an overrun, which the drain
// recovers), or delivered no audio for too long.
const char* silentFailure(AlsaDevice& d, unsigned short revents)
{
    if ((revents & (POLLERR | POLLHUP)) && snd_pcm_state(d.pcm) != SND_PCM_STATE_XRUN)
        return revents & POLLHUP ? "the device hung up" : "the device reported an error";
    // A source that delivers in blocks is given half a block more than its
    // longest, and no more than a source's first audio: a device that has
    // failed is still found within that.
    const Clock::duration silence =
        std::clamp<Clock::duration>(d.longestBlock * 3 / 2, d.policy.silence,
                                    std::max<Clock::duration>(d.policy.silence, d.policy.firstAudio));
    const auto quiet = Clock::now() - d.lastAudio;
    if (quiet >= (d.heard ? silence : d.policy.firstAudio))
        return d.heard ? "the device stopped delivering audio" : "the device delivered no audio";
    return nullptr;
}

} // namespace

void captureLoop(AlsaDevice& d)
{
    int count = -1;
    if (d.pcm) {
        count = attachPollFds(d);
        if (count < 0)
            d.lastError = -EIO;
    }
    d.lastAudio = Clock::now();
    d.heard = false;
    if (count < 0) {
        if (!d.mends)
            d.deviceError.store(d.lastError ? d.lastError : -ENODEV, std::memory_order_relaxed);
        else
            deviceFailed(d, d.pcm ? snd_strerror(d.lastError) : d.outage.reason);
    }
    bool deviceOk = count >= 0;

    while (!d.stopRequested.load(std::memory_order_acquire)) {
        if (d.mends && !d.pcm) {
            whileDown(d);
            if (d.pcm) {
                count = attachPollFds(d);
                deviceOk = count >= 0;
                if (!deviceOk)
                    deviceFailed(d, "the device gives no poll descriptors");
            }
            continue;
        }
        pollfd& wakeFd = d.pollFds[static_cast<std::size_t>(std::max(count, 0))];
        // A failed device that is not mended is left alone; only the wake-up
        // is watched then.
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
        const auto woke = Clock::now();
        unsigned short revents = 0;
        if (ready > 0 && count > 0) {
            // Lets plugins clear their own wake-up state; what is readable is
            // asked of the device below either way.
            snd_pcm_poll_descriptors_revents(d.pcm, d.pollFds.data(), static_cast<unsigned>(count), &revents);
        }
        deviceOk = drainDevice(d, Drain::whatIsReported);
        const char* failure = deviceOk ? silentFailure(d, revents) : snd_strerror(d.lastError);
        if (failure) {
            deviceOk = false;
            if (d.mends) {
                deviceFailed(d, failure);
                continue;
            }
            d.deviceError.store(d.lastError ? d.lastError : -EIO, std::memory_order_relaxed);
        }
        // The rest: a stop, or a buffer added while audio is held, ends it
        // through the eventfd, which the poll above then reads.
        const auto restMs = std::chrono::duration_cast<std::chrono::milliseconds>(
            woke + d.readInterval - Clock::now());
        if (deviceOk && restMs.count() > 0) {
            pollfd rest{d.wakeFd, POLLIN, 0};
            ::poll(&rest, 1, static_cast<int>(restMs.count()));
        }
    }
}

} // namespace wavein
