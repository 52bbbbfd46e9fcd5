#include "platform/wavein/LostAudio.h"

#include <atomic>

namespace wavein {
namespace {

// In the one shared copy of platform_wavein, so the program and the capture
// control it loads count into the same place.
std::atomic<std::uint64_t> lostFrames{0};

} // namespace

std::uint64_t framesLostSinceStart()
{
    return lostFrames.load(std::memory_order_relaxed);
}

void countFramesLost(std::uint64_t frames)
{
    lostFrames.fetch_add(frames, std::memory_order_relaxed);
}

} // namespace wavein
