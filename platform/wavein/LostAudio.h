#pragma once
// The count of audio frames lost in this process since it started: captured
// audio the wave input could not keep (its ring was full, or the sound device
// overran) and audio the capture control could not write to its log. Each
// loss is counted once, from the thread that reports it on the debug channel.
// The count only grows; monitoring reads it, and the capture control reads it
// around its calls into the wave input to name the log a loss happened in.

#include <cstdint>

namespace wavein {

std::uint64_t framesLostSinceStart();
void countFramesLost(std::uint64_t frames);

} // namespace wavein
