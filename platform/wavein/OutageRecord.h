#pragma once
// The hand-off of a capture's outage edges (see InputOutage in WaveInput.h)
// between the side that sees them, the capture thread, and the caller's thread
// that takes them.
//
// The capture side records an edge and posts MM_WIM_OUTAGE; it never waits
// beyond a short lock held only to copy a few fields, and never allocates: the
// edges wait in a fixed ring whose reasons are cut to a fixed length. The
// caller's side takes them in order and counts a return's frames into the
// process-wide count (LostAudio.h) as it hands it over, so each gap is counted
// once, on the thread that reports it.

#include "platform/wavein/WaveInput.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace wavein {

class OutageRecord {
public:
    // --- capture side --------------------------------------------------------

    // Records an edge and posts MM_WIM_OUTAGE to `target` under `handle`. When
    // the caller has let the ring fill, a reminder is dropped, and any other
    // edge takes the newest slot (a return keeps its frames added to it).
    void post(InputOutage::Kind kind, const char* reason, std::chrono::milliseconds down,
              std::uint64_t framesLost, NotificationTarget& target, HWAVEIN handle);

    // --- caller's side -------------------------------------------------------

    // The oldest edge not taken (Kind::None when there is none); a Back's
    // frames are added to framesLostSinceStart() first.
    InputOutage take();
    // Drops every edge not taken; the frames of returns among them are counted
    // all the same. Returns how many that was.
    std::uint64_t settle();

private:
    static constexpr std::size_t kCapacity = 8;
    static constexpr std::size_t kReasonBytes = 120;
    struct Edge {
        InputOutage::Kind kind = InputOutage::Kind::None;
        std::array<char, kReasonBytes> reason{};
        std::chrono::milliseconds down{0};
        std::uint64_t framesLost = 0;
    };

    mutable std::mutex mutex_;
    std::array<Edge, kCapacity> edges_; // guarded by mutex_
    std::size_t first_ = 0;             // guarded by mutex_
    std::size_t count_ = 0;             // guarded by mutex_
};

} // namespace wavein
