/*
 * Stands in for a capture device in tests: the bytes given to deliver pass through a CaptureQueue
 * into the buffers the caller has queued, just as captured audio would. Each open handle has a
 * Device with its own queue, outage edges and stream position, while preset results, the call log
 * and the last opened handle belong to the whole object and are guarded by mutex_. Audio and
 * outages go to the handle opened last, and audio is taken only between its start and reset. Calls
 * from open to close run their argument checks first, then the preset failure, and are logged with
 * their result.
 */
#include "platform/wavein/testing/FakeWaveInput.h"

#include "platform/wavein/CaptureQueue.h"
#include "platform/wavein/HandleTable.h"
#include "platform/wavein/OutageRecord.h"
#include "platform/wavein/StreamFrames.h"
#include "platform/wavein/WaveChecks.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace wavein {

struct FakeWaveInput::Device {
    Device(std::size_t holdBytes, const WaveFormatEx& format, NotificationTarget& target, HWAVEIN handle)
        : target(target),
          queue(holdBytes, 1, target, handle),
          frameBytes(format.blockAlign ? format.blockAlign : 1),
          frames(format.samplesPerSec)
    {
        // The queue gets the format before the device is in the handle table, so no buffer can be
        // added without it.
        queue.setFormat(format.blockAlign, format.avgBytesPerSec);
    }
    NotificationTarget& target;
    CaptureQueue queue;
    std::atomic<bool> started{false};
    // Set by a Failed or StillDown edge and cleared by Back; deliver takes nothing while it is
    // set.
    std::atomic<bool> failed{false};
    OutageRecord outages;
    const std::size_t frameBytes;
    // The stream of the last start, counted in bytes delivered.
    StreamFrames frames;
    // Bytes rather than frames, so that a delivery ending inside a frame keeps its remainder for
    // the next one. Zeroed by start together with the frame count in `frames`.
    std::uint64_t streamBytes = 0;
};

struct FakeWaveInput::Devices : HandleTable<FakeWaveInput::Device> {};

FakeWaveInput::FakeWaveInput() : devices_(std::make_unique<Devices>()) {}

// Defined here because destroying devices_ needs the complete Devices type.
FakeWaveInput::~FakeWaveInput() = default;

// Stays in force for every later open that passes its argument and format checks, until set back
// to MMSYSERR_NOERROR.
void FakeWaveInput::failOpen(MMRESULT code)
{
    std::lock_guard lock(mutex_);
    openResult_ = code;
}

// Only calls that pass the handle and header checks count. With n = 2 the next such call succeeds
// (2 to 1), the one after fails (1 to 0), and later ones succeed again.
void FakeWaveInput::failPrepareOnCall(int n, MMRESULT code)
{
    std::lock_guard lock(mutex_);
    prepareCountdown_ = n;
    prepareFailure_ = code;
}

void FakeWaveInput::failAddOnCall(int n, MMRESULT code)
{
    std::lock_guard lock(mutex_);
    addCountdown_ = n;
    addFailure_ = code;
}

void FakeWaveInput::failStart(MMRESULT code)
{
    std::lock_guard lock(mutex_);
    startResult_ = code;
}

void FakeWaveInput::failReset(MMRESULT code)
{
    std::lock_guard lock(mutex_);
    resetResult_ = code;
}

void FakeWaveInput::failClose(MMRESULT code)
{
    std::lock_guard lock(mutex_);
    closeResult_ = code;
}

// Read when a device is opened, so devices already open keep their size; 0 selects eight seconds
// of the format.
void FakeWaveInput::setHoldBytes(std::size_t bytes)
{
    std::lock_guard lock(mutex_);
    holdBytes_ = bytes;
}

std::vector<FakeWaveInput::CallRecord> FakeWaveInput::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

// Failed calls count too, since they are logged like the others.
int FakeWaveInput::count(Call call) const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count_if(calls_.begin(), calls_.end(), [call](const CallRecord& r) { return r.call == call; }));
}

void FakeWaveInput::clearCalls()
{
    std::lock_guard lock(mutex_);
    calls_.clear();
}

std::size_t FakeWaveInput::openDevices() const
{
    return devices_->size();
}

bool FakeWaveInput::isStarted(HWAVEIN handle) const
{
    const Device* d = find(handle);
    return d && d->started.load();
}

std::size_t FakeWaveInput::queuedBuffers(HWAVEIN handle) const
{
    const Device* d = find(handle);
    return d ? d->queue.queuedCount() : 0;
}

FakeWaveInput::Device* FakeWaveInput::find(HWAVEIN handle) const
{
    return devices_->find(handle);
}

// Hands `result` back unchanged so that a method can end with it. It locks mutex_ itself, so
// callers must have released it. The header is kept as a pointer and not read, as it may be null
// or invalid.
MMRESULT FakeWaveInput::record(Call call, HWAVEIN handle, const WaveHdr* header, MMRESULT result)
{
    std::lock_guard lock(mutex_);
    calls_.push_back({call, handle, header, result});
    return result;
}

// Counts down a "fail on the n-th call" setting; true on the call that fails.
bool FakeWaveInput::dueNow(int& countdown)
{
    // Testing for above 0 first leaves a spent or unset countdown at 0. The caller holds mutex_.
    return countdown > 0 && --countdown == 0;
}

std::size_t FakeWaveInput::deliver(std::string_view bytes)
{
    HWAVEIN handle;
    {
        std::lock_guard lock(mutex_);
        handle = lastHandle_;
    }
    Device* d = find(handle);
    if (!d || !d->started.load() || d->failed.load())
        return 0; // a device that is not capturing hears nothing
    std::size_t returned = 0;
    std::size_t taken = 0;
    while (taken < bytes.size()) {
        // Moves held audio into queued buffers first, which makes room in the hold before its free
        // space is measured.
        returned += d->queue.fillBuffers();
        const std::span<char> space = d->queue.freeSpan();
        if (space.empty()) {
            // Nothing could be moved out and the hold is full, so the rest is given up as lost
            // instead of waiting for a buffer.
            d->queue.drop(bytes.size() - taken);
            break;
        }
        // The free span may be shorter than what is left: 10 bytes against a span of 6 go in as 6,
        // then 4 on the next round.
        const std::size_t n = std::min(space.size(), bytes.size() - taken);
        std::memcpy(space.data(), bytes.data() + taken, n);
        d->queue.commit(n);
        taken += n;
        const std::uint64_t before = d->streamBytes / d->frameBytes;
        d->streamBytes += n;
        // Must follow commit and precede the next fillBuffers, because the first frame is worked
        // out as frames read less frames held. The difference of totals handles split frames: with
        // 4-byte frames, 6 bytes count as 1 frame and 2 more bytes complete the second (8 / 4 - 6
        // / 4 = 1).
        d->frames.read(d->streamBytes / d->frameBytes - before, d->queue.heldBytes() / d->frameBytes);
    }
    // The last piece is only in the hold so far; this passes it on to the buffers.
    return returned + d->queue.fillBuffers();
}

void FakeWaveInput::postOutage(InputOutage::Kind kind, const std::string& reason, std::chrono::milliseconds down,
                               std::uint64_t framesLost)
{
    HWAVEIN handle;
    {
        std::lock_guard lock(mutex_);
        handle = lastHandle_;
    }
    Device* d = find(handle);
    if (!d)
        return;
    // Changed before the message is posted, so a receiver that reacts to Back by delivering audio
    // finds the device capturing again.
    d->failed.store(kind != InputOutage::Kind::Back);
    d->outages.post(kind, reason.c_str(), down, framesLost, d->target, handle);
}

void FakeWaveInput::failDevice(const std::string& reason)
{
    postOutage(InputOutage::Kind::Failed, reason, std::chrono::milliseconds{0}, 0);
}

void FakeWaveInput::reportStillDown(const std::string& reason, std::chrono::milliseconds down)
{
    postOutage(InputOutage::Kind::StillDown, reason, down, 0);
}

void FakeWaveInput::restoreDevice(std::chrono::milliseconds down, std::uint64_t framesLost)
{
    postOutage(InputOutage::Kind::Back, "", down, framesLost);
}

// Not entered in the call log, and neither is firstFrameTime.
MMRESULT FakeWaveInput::takeOutage(HWAVEIN handle, InputOutage* outage)
{
    Device* d = find(handle);
    if (!d)
        return MMSYSERR_INVALHANDLE;
    if (!outage)
        return MMSYSERR_INVALPARAM;
    *outage = d->outages.take();
    return MMSYSERR_NOERROR;
}

// Takes effect at the next start that begins a stream; a running stream keeps its origin. Without
// a value, start uses the wall clock.
void FakeWaveInput::setStreamStart(std::optional<std::int64_t> unixMicros)
{
    std::lock_guard lock(mutex_);
    streamStart_ = unixMicros;
}

MMRESULT FakeWaveInput::firstFrameTime(HWAVEIN handle, std::optional<StreamFrame>* first)
{
    Device* d = find(handle);
    if (!d)
        return MMSYSERR_INVALHANDLE;
    if (!first)
        return MMSYSERR_INVALPARAM;
    *first = d->frames.first();
    return MMSYSERR_NOERROR;
}

MMRESULT FakeWaveInput::open(HWAVEIN* handle, std::uint32_t deviceId, const WaveFormatEx& format,
                             NotificationTarget* target, std::uintptr_t /*instance*/, std::uint32_t flags)
{
    // Cleared before any check, so a failed open leaves null behind.
    if (handle)
        *handle = nullptr;
    MMRESULT result = checkOpenArguments(handle, deviceId, target, flags);
    if (result == MMSYSERR_NOERROR)
        result = checkFormat(format);
    std::size_t holdBytes;
    {
        std::lock_guard lock(mutex_);
        if (result == MMSYSERR_NOERROR)
            result = openResult_;
        if (result == MMSYSERR_NOERROR)
            lastFormat_ = format;
        // For 44100 Hz, 16-bit stereo the default is 8 * 176400 = 1411200 bytes.
        holdBytes = holdBytes_ ? holdBytes_ : std::size_t{8} * format.avgBytesPerSec;
    }
    if (result != MMSYSERR_NOERROR)
        return record(Call::Open, nullptr, nullptr, result);

    *handle = devices_->insert([&](HWAVEIN h) { return std::make_unique<Device>(holdBytes, format, *target, h); });
    {
        std::lock_guard lock(mutex_);
        lastHandle_ = *handle;
    }
    // Posted once lastHandle_ is set, so a receiver may deliver audio at once.
    target->postMessage(MM_WIM_OPEN, reinterpret_cast<std::uintptr_t>(*handle), 0);
    return record(Call::Open, *handle, nullptr, MMSYSERR_NOERROR);
}

MMRESULT FakeWaveInput::prepareHeader(HWAVEIN handle, WaveHdr* header, std::uint32_t size)
{
    Device* d = find(handle);
    MMRESULT result = d ? checkHeader(header, size) : MMSYSERR_INVALHANDLE;
    if (result == MMSYSERR_NOERROR) {
        std::lock_guard lock(mutex_);
        if (dueNow(prepareCountdown_))
            result = prepareFailure_;
    }
    // A header still queued is accepted, but its flags are left alone because the device owns it.
    if (result == MMSYSERR_NOERROR && !d->queue.isQueued(header))
        header->flags |= WHDR_PREPARED;
    return record(Call::Prepare, handle, header, result);
}

MMRESULT FakeWaveInput::unprepareHeader(HWAVEIN handle, WaveHdr* header, std::uint32_t size)
{
    Device* d = find(handle);
    MMRESULT result = d ? checkHeader(header, size) : MMSYSERR_INVALHANDLE;
    if (result == MMSYSERR_NOERROR && d->queue.isQueued(header))
        result = WAVERR_STILLPLAYING;
    if (result == MMSYSERR_NOERROR)
        header->flags &= ~WHDR_PREPARED;
    return record(Call::Unprepare, handle, header, result);
}

MMRESULT FakeWaveInput::addBuffer(HWAVEIN handle, WaveHdr* header, std::uint32_t size)
{
    Device* d = find(handle);
    MMRESULT result = d ? checkHeader(header, size) : MMSYSERR_INVALHANDLE;
    if (result == MMSYSERR_NOERROR && d->queue.isQueued(header))
        result = WAVERR_STILLPLAYING;
    if (result == MMSYSERR_NOERROR && !(header->flags & WHDR_PREPARED))
        result = WAVERR_UNPREPARED;
    if (result == MMSYSERR_NOERROR) {
        std::lock_guard lock(mutex_);
        if (dueNow(addCountdown_))
            result = addFailure_;
    }
    if (result == MMSYSERR_NOERROR) {
        d->queue.add(header);
        d->queue.reportLosses();
    }
    // Logged before the buffer is filled, so the Add entry precedes any MM_WIM_DATA it causes.
    record(Call::Add, handle, header, result);
    // Audio held while no buffer was queued goes into this one at once, as the
    // ALSA service's capture thread does when it wakes for a new buffer.
    if (result == MMSYSERR_NOERROR && d->started.load())
        d->queue.fillBuffers();
    return result;
}

// `preset` is a reference so that the member is read under the lock here; passed by value, it
// would be copied before the lock is taken. An unknown handle wins over the preset.
MMRESULT FakeWaveInput::presetResult(const Device* d, const MMRESULT& preset) const
{
    if (!d)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard lock(mutex_);
    return preset;
}

MMRESULT FakeWaveInput::start(HWAVEIN handle)
{
    Device* d = find(handle);
    MMRESULT result = presetResult(d, startResult_);
    // Starting a device already started succeeds and leaves its stream and held audio as they are.
    if (result == MMSYSERR_NOERROR && !d->started.load()) {
        // Audio from before a reset that no buffer took ends here.
        d->queue.discardHeld();
        d->queue.reportLosses();
        std::int64_t origin;
        {
            std::lock_guard lock(mutex_);
            origin = streamStart_.value_or(wallClockMicros());
        }
        // beginStream forgets the origin, so setOrigin has to come after it. `started` is set
        // last, so that deliver takes no audio before the new stream is ready.
        d->frames.beginStream();
        d->frames.setOrigin(origin);
        d->frames.restart(0);
        d->streamBytes = 0;
        d->started.store(true);
    }
    return record(Call::Start, handle, nullptr, result);
}

MMRESULT FakeWaveInput::reset(HWAVEIN handle)
{
    Device* d = find(handle);
    MMRESULT result = presetResult(d, resetResult_);
    if (result == MMSYSERR_NOERROR) {
        // Stopped first, so that no new audio comes in while the buffers go back. What they cannot
        // take stays held for buffers added before the next reset; start or close discards it.
        d->started.store(false);
        d->queue.returnAll();
        d->queue.reportLosses();
        d->outages.settle();
    }
    return record(Call::Reset, handle, nullptr, result);
}

MMRESULT FakeWaveInput::close(HWAVEIN handle)
{
    Device* d = find(handle);
    MMRESULT result = presetResult(d, closeResult_);
    if (result == MMSYSERR_NOERROR && d->queue.hasQueued())
        result = WAVERR_STILLPLAYING;
    if (result == MMSYSERR_NOERROR) {
        // Fetched while the Device exists: remove destroys it, but the target belongs to the
        // caller and still has to get MM_WIM_CLOSE.
        NotificationTarget& target = d->target;
        d->queue.discardHeld();
        d->queue.reportLosses();
        // Counts the frames of returns not yet taken, which would vanish with the device.
        d->outages.settle();
        devices_->remove(handle);
        target.postMessage(MM_WIM_CLOSE, reinterpret_cast<std::uintptr_t>(handle), 0);
    }
    return record(Call::Close, handle, nullptr, result);
}

} // namespace wavein
