#pragma once
// The hand-off between the capture side of a wave-input device and the
// caller's thread: the queue of buffers the caller added, and the ring that
// holds captured audio until a buffer is there to take it.
//
// Two sides, each used by one thread at a time:
//   - the caller's side (add, isQueued, hasQueued, queuedCount, returnAll,
//     discardHeld, reportLosses) is called from the caller's thread;
//   - the capture side (freeSpan, commit, drop, fillBuffers) is called from the
//     capture thread while capture runs, and from the caller's thread only once
//     that thread has stopped (reset).
// The queue is an intrusive list through WaveHdr::next. Its lock is held only to
// move pointers and flags, never while copying audio or posting; the capture
// side copies into the head buffer outside the lock, which is safe because only
// the capture side ever removes a buffer while capture runs, and the caller
// never touches a queued buffer's memory.
//
// Nothing here allocates after construction, waits for the caller, or touches
// a file.

#include "platform/wavein/ByteRing.h"
#include "platform/wavein/WaveInput.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

namespace wavein {

class CaptureQueue {
public:
    // `ringBytes` is rounded down to whole frames of `frameBytes`.
    CaptureQueue(std::size_t ringBytes, std::size_t frameBytes, NotificationTarget& target,
                 HWAVEIN handle);
    CaptureQueue(const CaptureQueue&) = delete;
    CaptureQueue& operator=(const CaptureQueue&) = delete;

    // The format captured, before capture starts: losses are counted in its
    // frames, and a buffer with another queued behind it is returned once it
    // holds one second of audio (whole frames), full or not. Without it every
    // byte is a frame and buffers are returned only when full.
    void setFormat(std::size_t frameBytes, std::size_t bytesPerSecond);

    // --- caller's side -------------------------------------------------------

    // Appends a prepared header that is not queued: WHDR_INQUEUE set, WHDR_DONE
    // cleared, bytesRecorded 0.
    void add(WaveHdr* header);
    bool isQueued(const WaveHdr* header) const;
    bool hasQueued() const;
    std::size_t queuedCount() const;

    // With the capture side idle: moves the held audio into the queued buffers,
    // then returns every queued buffer in order (the one being filled with its
    // bytes so far, the rest with 0). What did not fit stays held, for buffers
    // added later and returned by another returnAll.
    void returnAll();
    // With the capture side idle: lets the held audio go, counted as lost for
    // the next report.
    void discardHeld();
    // With the capture side idle: lets the held audio go uncounted, for audio
    // that never belonged to the caller.
    void dropHeld();

    // Writes a line to the debug channel for audio lost since the last report,
    // and adds its frames to the process-wide count (see LostAudio.h).
    void reportLosses();
    // True when audio was lost since the last report.
    bool hasLost() const { return lostBytes_.load(std::memory_order_relaxed) != 0; }

    // With the capture side idle and nothing queued: buffers are returned to
    // `target` under `handle` from now on. The held audio stays.
    void rebind(NotificationTarget& target, HWAVEIN handle);

    // --- capture side --------------------------------------------------------

    // Free room in the ring, whole frames; empty when the ring is full.
    std::span<char> freeSpan() { return ring_.freeSpan(); }
    void commit(std::size_t bytes) { ring_.commit(bytes); }
    // Counts captured audio that found no room.
    void drop(std::size_t bytes) { lostBytes_.fetch_add(bytes, std::memory_order_relaxed); }
    // Copies held audio into the queued buffers in order; posts MM_WIM_DATA for
    // each one filled, and for each one that holds a second of audio with
    // another buffer queued behind it. Returns the number of buffers returned.
    std::size_t fillBuffers() { return fill(true); }

    std::size_t heldBytes() const { return ring_.size(); }
    // True when the last fill ran out of buffers with audio still held: a buffer
    // added now has audio waiting for it. Safe to ask from the caller's side.
    bool isHoldingAudio() const { return holding_.load(std::memory_order_relaxed); }
    std::size_t ringCapacity() const { return ring_.capacity(); }

private:
    WaveHdr* head() const;
    // How much the head may take before it is returned: a second of audio when
    // `early` and another buffer waits behind it, else its whole length. The
    // last buffer queued returns only full (or at reset), so a caller that
    // resets until a buffer comes back short has had everything held.
    std::uint32_t headLimit(const WaveHdr* buffer, bool early) const;
    std::size_t fill(bool early);
    // Unlinks the head buffer and marks it done with `recorded` bytes; the
    // caller does not own it again before it is posted.
    WaveHdr* unlinkHead(std::uint32_t recorded);
    void post(WaveHdr* done);
    // Both, for one buffer.
    void finishHead(std::uint32_t recorded);
    // How many buffers filled in one go are posted together at most (the
    // notifications wait on the stack, where nothing is allocated).
    static constexpr std::size_t kPostBatch = 16;

    ByteRing ring_;
    NotificationTarget* target_;
    HWAVEIN handle_;

    mutable std::mutex queueMutex_;
    WaveHdr* head_ = nullptr; // guarded by queueMutex_
    WaveHdr* tail_ = nullptr; // guarded by queueMutex_
    // Bytes already copied into the head buffer; capture side only.
    std::uint32_t headFill_ = 0;
    std::size_t frameBytes_ = 1;
    std::uint32_t secondBytes_ = 0; // 0: no early return

    std::atomic<std::uint64_t> lostBytes_{0};
    std::atomic<bool> holding_{false};
};

// The debug-channel line for audio lost because the ring was full.
void reportLostAudio(std::uint64_t bytes);

} // namespace wavein
