/*
 * Moves captured audio from a byte ring into buffers queued by the caller and posts each one back
 * as it is finished. Captured bytes wait in the ring until fill copies them into the head buffer,
 * unlinks it and posts MM_WIM_DATA. The list, its links and its flags change under one mutex,
 * while the ring and the head's fill count belong to the capture side without a lock. Capture must
 * have stopped before returnAll, discardHeld, dropHeld or rebind is called.
 */
#include "platform/wavein/CaptureQueue.h"

#include "platform/debug/DebugOutput.h"
#include "platform/wavein/LostAudio.h"

#include <algorithm>
#include <string>

namespace wavein {

// Whole frames keep a wrap of the ring from splitting one: 1002 bytes with 4-byte frames become
// 1000.
CaptureQueue::CaptureQueue(std::size_t ringBytes, std::size_t frameBytes, NotificationTarget& target,
                           HWAVEIN handle)
    : ring_(frameBytes > 0 ? ringBytes / frameBytes * frameBytes : ringBytes),
      target_(&target),
      handle_(handle)
{
}

void CaptureQueue::setFormat(std::size_t frameBytes, std::size_t bytesPerSecond)
{
    frameBytes_ = std::max<std::size_t>(frameBytes, 1);
    // With 4-byte frames, 176402 bytes per second become 176400; a rate below one frame is raised
    // to one frame.
    const std::size_t second = bytesPerSecond / frameBytes_ * frameBytes_;
    secondBytes_ = static_cast<std::uint32_t>(
        std::min<std::size_t>(std::max(second, frameBytes_), UINT32_MAX / frameBytes_ * frameBytes_));
}

void CaptureQueue::add(WaveHdr* header)
{
    std::lock_guard lock(queueMutex_);
    // The new header becomes the tail, so a header already in the list would cut off those behind
    // it here.
    header->next = nullptr;
    header->bytesRecorded = 0;
    header->flags = (header->flags & ~WHDR_DONE) | WHDR_INQUEUE;
    if (tail_)
        tail_->next = header;
    else
        head_ = header;
    tail_ = header;
}

bool CaptureQueue::isQueued(const WaveHdr* header) const
{
    std::lock_guard lock(queueMutex_);
    for (const WaveHdr* h = head_; h; h = h->next) {
        if (h == header)
            return true;
    }
    return false;
}

bool CaptureQueue::hasQueued() const
{
    std::lock_guard lock(queueMutex_);
    return head_ != nullptr;
}

std::size_t CaptureQueue::queuedCount() const
{
    std::lock_guard lock(queueMutex_);
    std::size_t count = 0;
    for (const WaveHdr* h = head_; h; h = h->next)
        ++count;
    return count;
}

WaveHdr* CaptureQueue::head() const
{
    std::lock_guard lock(queueMutex_);
    return head_;
}

// The queue must not be empty: the head is used unchecked.
WaveHdr* CaptureQueue::unlinkHead(std::uint32_t recorded)
{
    WaveHdr* done;
    {
        std::lock_guard lock(queueMutex_);
        done = head_;
        head_ = done->next;
        if (!head_)
            tail_ = nullptr;
        done->next = nullptr;
        done->bytesRecorded = recorded;
        done->flags = (done->flags | WHDR_DONE) & ~WHDR_INQUEUE;
    }
    headFill_ = 0;
    return done;
}

void CaptureQueue::post(WaveHdr* done)
{
    // After this post the caller owns the buffer again.
    target_->postMessage(MM_WIM_DATA, reinterpret_cast<std::uintptr_t>(handle_),
                        reinterpret_cast<std::intptr_t>(done));
}

void CaptureQueue::finishHead(std::uint32_t recorded)
{
    post(unlinkHead(recorded));
}

std::uint32_t CaptureQueue::headLimit(const WaveHdr* buffer, bool early) const
{
    if (!early || secondBytes_ == 0 || buffer->bufferLength <= secondBytes_)
        return buffer->bufferLength;
    // The lock is needed because add may be linking a buffer behind this one from the caller's
    // thread.
    std::lock_guard lock(queueMutex_);
    return buffer->next ? secondBytes_ : buffer->bufferLength;
}

std::size_t CaptureQueue::fill(bool early)
{
    // The buffers filled in one go are posted together once the copying is
    // done, so that the caller's thread, woken by the first, finds them all
    // and takes them in one wake-up.
    WaveHdr* filled[kPostBatch];
    std::size_t pending = 0;
    std::size_t returned = 0;
    while (WaveHdr* buffer = head()) {
        // A buffer filled past a second while it was the last one queued goes
        // back as it is once another is queued behind it.
        const std::uint32_t limit = std::max(headLimit(buffer, early), headFill_);
        // A head already at its limit skips the ring, so it is returned even when no audio is
        // held.
        if (headFill_ < limit) {
            if (ring_.empty())
                break;
            // The head stays queued while it is filled: only this side unlinks it.
            headFill_ += static_cast<std::uint32_t>(ring_.read(buffer->data + headFill_, limit - headFill_));
        }
        if (headFill_ < limit)
            break; // the ring ran dry
        // Flushing before the next unlink keeps the array in bounds: of 20 filled buffers, 16 are
        // posted here and 4 after the loop.
        if (pending == kPostBatch) {
            for (WaveHdr* done : filled)
                post(done);
            pending = 0;
        }
        filled[pending++] = unlinkHead(limit);
        ++returned;
    }
    for (std::size_t i = 0; i < pending; ++i)
        post(filled[i]);
    holding_.store(!ring_.empty(), std::memory_order_relaxed);
    return returned;
}

void CaptureQueue::returnAll()
{
    fill(false);
    // Read before finishHead, which resets it. With 1500 bytes held and three 1000-byte buffers,
    // they return with 1000, 500 and 0.
    std::uint32_t recorded = headFill_;
    while (head()) {
        finishHead(recorded);
        recorded = 0;
    }
}

void CaptureQueue::discardHeld()
{
    // Counted first, since clearing the ring loses its size.
    if (!ring_.empty())
        drop(ring_.size());
    dropHeld();
}

void CaptureQueue::rebind(NotificationTarget& target, HWAVEIN handle)
{
    target_ = &target;
    handle_ = handle;
}

void CaptureQueue::dropHeld()
{
    ring_.clear();
    holding_.store(false, std::memory_order_relaxed);
}

void CaptureQueue::reportLosses()
{
    // The exchange reads and zeroes in one step, so bytes dropped meanwhile count towards the next
    // report.
    if (const std::uint64_t lost = lostBytes_.exchange(0, std::memory_order_relaxed)) {
        reportLostAudio(lost);
        // Rounds up to frames: 10 bytes of 4-byte frames count as 3.
        countFramesLost((lost + frameBytes_ - 1) / frameBytes_);
    }
}

void reportLostAudio(std::uint64_t bytes)
{
    debug::write("Audio input overrun: " + std::to_string(bytes) +
                    " bytes lost because no buffer was queued to take them\n");
}

} // namespace wavein
