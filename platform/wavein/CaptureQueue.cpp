#include "platform/wavein/CaptureQueue.h"

#include "platform/debug/DebugOutput.h"

#include <algorithm>
#include <string>

namespace wavein {

CaptureQueue::CaptureQueue(std::size_t ringBytes, std::size_t frameBytes, NotificationTarget& target,
                           HWAVEIN handle)
    : ring_(frameBytes > 0 ? ringBytes / frameBytes * frameBytes : ringBytes),
      target_(&target),
      handle_(handle)
{
}

void CaptureQueue::add(WaveHdr* header)
{
    std::lock_guard lock(queueMutex_);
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

void CaptureQueue::finishHead(std::uint32_t recorded)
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
    // After this post the caller owns the buffer again.
    target_->postMessage(MM_WIM_DATA, reinterpret_cast<std::uintptr_t>(handle_),
                        reinterpret_cast<std::intptr_t>(done));
}

std::size_t CaptureQueue::fillBuffers()
{
    std::size_t returned = 0;
    while (!ring_.empty()) {
        WaveHdr* buffer = head();
        if (!buffer)
            break;
        // The head stays queued while it is filled: only this side unlinks it.
        headFill_ += static_cast<std::uint32_t>(
            ring_.read(buffer->data + headFill_, buffer->bufferLength - headFill_));
        if (headFill_ == buffer->bufferLength) {
            finishHead(buffer->bufferLength);
            ++returned;
        }
    }
    holding_.store(!ring_.empty(), std::memory_order_relaxed);
    return returned;
}

void CaptureQueue::returnAll()
{
    fillBuffers();
    std::uint32_t recorded = headFill_;
    while (head()) {
        finishHead(recorded);
        recorded = 0;
    }
}

void CaptureQueue::discardHeld()
{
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
    if (const std::uint64_t lost = lostBytes_.exchange(0, std::memory_order_relaxed))
        reportLostAudio(lost);
}

void reportLostAudio(std::uint64_t bytes)
{
    debug::write("Audio input overrun: " + std::to_string(bytes) +
                    " bytes lost because no buffer was queued to take them\n");
}

} // namespace wavein
