/*
 * Passes outage records to the caller through a fixed ring guarded by a mutex: post() stores a
 * record and sends a message, and take() hands out the oldest. Frames lost enter the process-wide
 * count only when a Back record leaves through take() or settle(), so storing one counts nothing
 * yet.
 */
#include "platform/wavein/OutageRecord.h"

#include "platform/wavein/LostAudio.h"

#include <algorithm>
#include <cstring>

namespace wavein {

void OutageRecord::post(InputOutage::Kind kind, const char* reason, std::chrono::milliseconds down,
                        std::uint64_t framesLost, NotificationTarget& target, HWAVEIN handle)
{
    {
        std::lock_guard lock(mutex_);
        Edge* edge;
        if (count_ < kCapacity) {
            edge = &edges_[(first_ + count_) % kCapacity];
            ++count_;
            *edge = Edge{};
        } else if (kind == InputOutage::Kind::StillDown) {
            return; // a reminder of what the caller has not even read yet
        } else {
            // A full ring gives up its newest record, the slot at first_ + kCapacity - 1, so older
            // ones keep their order and count_ stays put.
            edge = &edges_[(first_ + kCapacity - 1) % kCapacity];
            if (edge->kind == InputOutage::Kind::Back)
                framesLost += edge->framesLost; // never lost from the count
        }
        edge->kind = kind;
        // A null reason becomes an empty string; a long one is cut to leave room for the
        // terminator.
        const std::size_t length = reason ? std::min(std::strlen(reason), kReasonBytes - 1) : 0;
        if (length)
            std::memcpy(edge->reason.data(), reason, length);
        edge->reason[length] = '\0';
        edge->down = down;
        edge->framesLost = framesLost;
    }
    // Posted after the lock is released, so a target that calls take() at once cannot deadlock.
    target.postMessage(MM_WIM_OUTAGE, reinterpret_cast<std::uintptr_t>(handle), 0);
}

InputOutage OutageRecord::take()
{
    InputOutage outage;
    {
        std::lock_guard lock(mutex_);
        // Messages can outnumber records, after an overwrite or settle(); the extra ones get a
        // default outage.
        if (count_ == 0)
            return outage;
        const Edge& edge = edges_[first_];
        first_ = (first_ + 1) % kCapacity;
        --count_;
        outage.kind = edge.kind;
        outage.reason = edge.reason.data();
        outage.down = edge.down;
        outage.framesLost = edge.framesLost;
    }
    if (outage.kind == InputOutage::Kind::Back)
        countFramesLost(outage.framesLost);
    return outage;
}

std::uint64_t OutageRecord::settle()
{
    std::uint64_t frames = 0;
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < count_; ++i) {
            const Edge& edge = edges_[(first_ + i) % kCapacity];
            if (edge.kind == InputOutage::Kind::Back)
                frames += edge.framesLost;
        }
        first_ = 0;
        count_ = 0;
    }
    countFramesLost(frames);
    return frames;
}

} // namespace wavein
