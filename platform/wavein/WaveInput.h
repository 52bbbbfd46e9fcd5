#pragma once
// The wave-input service: capture from the sound input into buffers that the
// caller queues, each returned by a notification posted to the caller's window.
//
// Shape and result codes follow the classic wave-input interface that the
// capture control was written against: open a device for a format, prepare and
// queue buffer headers, start, reset (stop and return every queued buffer),
// unprepare, close.
//
// What the caller guarantees:
//   - every call for one handle comes from one thread (the thread of its window);
//   - a queued buffer's memory stays valid and untouched until its notification
//     has been posted (the device owns it meanwhile).
// What every backend guarantees:
//   - a handle that is not open (never opened, closed, or null) gives
//     MMSYSERR_INVALHANDLE, never a crash; headers are checked before use;
//   - a format the device cannot capture exactly (not PCM, bits other than 8 or
//     16, channels 0, block alignment or bytes per second inconsistent, a rate the
//     device refuses) makes open fail with WAVERR_BADFORMAT and no handle;
//   - queued buffers are filled in the order they were added, each entirely
//     before the next; a full buffer gets WHDR_DONE, loses WHDR_INQUEUE and is
//     returned by posting MM_WIM_DATA with wparam = the handle and lparam = the
//     header;
//   - a buffer with another queued behind it is returned the same way once it
//     holds one second of audio (the format's bytes per second, whole blocks),
//     full or not, so that audio reaches the caller at least about once a
//     second whatever the buffer length; bytesRecorded says how much it holds.
//     The last buffer queued is returned only full (or by reset);
//   - reset stops capture and returns every queued buffer in order: the one being
//     filled with the bytes recorded so far, the others with 0. Everything
//     captured up to the reset belongs to the caller: what the queued buffers
//     cannot take stays held, and buffers added after the reset are filled from
//     it by the next reset, so a caller that wants it all adds buffers and
//     resets until a reset returns a buffer that is not full. A start begins
//     afresh: what is still held then, or at close, is lost (and reported). The
//     device may be started again after a reset;
//   - open posts MM_WIM_OPEN and close MM_WIM_CLOSE;
//   - a stream goes on across a close and the next open (the ALSA backend): a
//     device closed right after a reset that left nothing held keeps capturing
//     for a grace period of several seconds, and an open with the same format
//     within it gets that stream, so its first buffer begins with the frame
//     after the last one the reset handed over. An open with another format, or
//     none within the period, closes the device for real, and what it captured
//     since the close is dropped, never handed to anyone;
//   - close fails with WAVERR_STILLPLAYING while buffers are queued;
//   - capture never waits for the caller's thread: audio that arrives while no
//     buffer is queued is held (the ALSA backend holds several seconds) and goes
//     into the next buffers queued; audio lost anyway is counted and reported on
//     the debug channel from the caller's thread (at its next addBuffer, reset,
//     start or close), and its frames are added to framesLostSinceStart() (see
//     LostAudio.h) before that call returns;
//   - a started capture whose device fails (an error that cannot be recovered
//     from, the device gone or hung up, or no audio at all for about a second,
//     longer for a device that delivers in longer blocks: see
//     makeAlsaWaveInput's ReopenPolicy) is mended by the backend itself: it
//     reopens the same device with the same format, with back-off, on its own
//     thread, and the queued buffers go on being filled with the live audio once
//     it is back. Nothing is put in place of the gap; the handle stays valid and
//     reset, start and close work at any moment meanwhile (reset and close stop
//     the retries). Each edge posts MM_WIM_OUTAGE (wparam = the handle, lparam
//     0) within a second: the failure, a reminder at most once a minute while
//     reopening keeps failing, and the return of the audio. The caller takes
//     what happened with takeOutage, on its own thread;
//   - the audio an outage costs is counted by the monotonic clock, from the last
//     audio read before the failure to the first after it, at the format's rate:
//     takeOutage adds it to framesLostSinceStart() when it hands over the return
//     (InputOutage::framesLost). Reset and close count what an outage still down
//     has cost up to then, and what a return not taken yet cost, and drop the
//     outage records not taken;
//   - firstFrameTime gives the first frame delivered into a buffer since the
//     handle's last start, once one has been (before the buffer that holds it
//     is returned), and keeps it until the next start: its wall-clock time,
//     the stream it belongs to and its number in that stream (StreamFrame).
//     A stream is the unbroken run of frames of one start of the device, taken
//     from the device's own time stamps, not from when a thread happened to
//     read: the time of its frame 0 is fixed once (the ALSA backend: from
//     snd_pcm_status, its time stamp less the frames captured by then at the
//     format's rate) and frame n's is that plus n at the rate, rounded to the
//     microsecond. A stream goes on across a close and the open that takes it
//     over (above), so the first frame of the next start there is the frame
//     after the last one handed over; every other start, a reopen after an
//     outage and an overrun the device recovers from begin a new stream with
//     an identifier no other stream of the process has had.

#include "platform/window/NotificationTarget.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace wavein {

using MMRESULT = std::uint32_t;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

constexpr std::uint32_t WAVE_MAPPER = 0xFFFFFFFFu;
constexpr std::uint32_t CALLBACK_WINDOW = 0x00010000u;
constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

constexpr std::uint32_t MM_WIM_OPEN = 0x3BE;
constexpr std::uint32_t MM_WIM_CLOSE = 0x3BF;
constexpr std::uint32_t MM_WIM_DATA = 0x3C0;
// Our own: the input of a started capture failed, is still down, or is back.
constexpr std::uint32_t MM_WIM_OUTAGE = 0x3C1;

constexpr std::uint32_t WHDR_DONE = 0x1;
constexpr std::uint32_t WHDR_PREPARED = 0x2;
constexpr std::uint32_t WHDR_INQUEUE = 0x10;

// The extended wave format record handed to open.
struct WaveFormatEx {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t extraSize = 0;
};

// A capture buffer header. The caller sets data and bufferLength (and zeroes the
// rest); the device sets bytesRecorded and flags. `next` and `reserved` belong to
// the device while the buffer is prepared.
struct WaveHdr {
    char* data = nullptr;
    std::uint32_t bufferLength = 0;
    std::uint32_t bytesRecorded = 0;
    std::uintptr_t user = 0;
    std::uint32_t flags = 0;
    std::uint32_t loops = 0;
    WaveHdr* next = nullptr;
    std::uintptr_t reserved = 0;
};

// One edge of an outage of a started capture, as takeOutage hands it over.
struct InputOutage {
    enum class Kind {
        None,      // nothing happened that was not taken yet
        Failed,    // the input failed; the backend is reopening it
        StillDown, // reopening has kept failing for `down` so far
        Back,      // audio came back after `down` without it
    };
    Kind kind = Kind::None;
    // Why the input failed (Failed), or why the last reopen failed (StillDown).
    std::string reason;
    // From the last audio before the failure to now (StillDown) or to the first
    // audio after it (Back).
    std::chrono::milliseconds down{0};
    // Back: the frames of the gap, already added to framesLostSinceStart().
    std::uint64_t framesLost = 0;
};

// One captured frame's place in time (see firstFrameTime).
struct StreamFrame {
    // Microseconds since 1970-01-01 00:00 UTC.
    std::int64_t unixMicros = 0;
    // The stream's identifier: 1, 2, ... within the process.
    std::uint64_t stream = 0;
    // The frame's number within the stream, 0 for its first.
    std::uint64_t frame = 0;
    friend bool operator==(const StreamFrame&, const StreamFrame&) = default;
};

struct WaveInDevice;
using HWAVEIN = WaveInDevice*;

// Where notifications go: the caller's window (see NotificationTarget.h).
using window::NotificationTarget;

class WaveInput {
public:
    virtual ~WaveInput() = default;

    // deviceId: WAVE_MAPPER (the default input) or 0; flags must be CALLBACK_WINDOW
    // with a target.
    virtual MMRESULT open(HWAVEIN* handle, std::uint32_t deviceId, const WaveFormatEx& format,
                          NotificationTarget* target, std::uintptr_t instance, std::uint32_t flags) = 0;
    // Rejects a null header, a size smaller than the header, no data or length 0.
    virtual MMRESULT prepareHeader(HWAVEIN handle, WaveHdr* header, std::uint32_t size) = 0;
    // WAVERR_STILLPLAYING while the buffer is queued.
    virtual MMRESULT unprepareHeader(HWAVEIN handle, WaveHdr* header, std::uint32_t size) = 0;
    // WAVERR_UNPREPARED for a header not prepared; WAVERR_STILLPLAYING when queued already.
    virtual MMRESULT addBuffer(HWAVEIN handle, WaveHdr* header, std::uint32_t size) = 0;
    virtual MMRESULT start(HWAVEIN handle) = 0;
    virtual MMRESULT reset(HWAVEIN handle) = 0;
    virtual MMRESULT close(HWAVEIN handle) = 0;
    // The oldest outage edge not taken yet (Kind::None when there is none), in
    // the order they happened; a Back's frames are counted before it returns.
    virtual MMRESULT takeOutage(HWAVEIN handle, InputOutage* outage) = 0;
    // The first frame delivered since the last start (see above); nullopt
    // before the first start and until a frame has been delivered after it.
    virtual MMRESULT firstFrameTime(HWAVEIN handle, std::optional<StreamFrame>* first) = 0;
};

// The service the capture control uses: ALSA capture on the device "default"
// (so the user's ALSA configuration decides between a sound server and the
// hardware), unless a test has installed another.
WaveInput& waveInput();

// Installs `input` as the process-wide service (null restores ALSA) and returns
// the previous one. For tests; the caller keeps ownership.
WaveInput* setWaveInputForTesting(WaveInput* input);

} // namespace wavein
