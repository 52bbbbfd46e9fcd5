#pragma once
// The counter signal of the capture tests that record through the real sound
// server: 16-bit stereo whose frame n holds n & 0xFFFF left and n >> 16 right,
// so that a log shows, frame by frame, where audio is missing, repeated,
// stale or made up.

#include <cstdint>
#include <string>
#include <vector>

namespace countersignal {

// Writes `frames` frames of the counter, from `first` on, as raw s16le stereo.
void writeCounter(const std::string& path, std::uint32_t first, std::uint32_t frames);

// The counter values of 16-bit stereo audio, one per frame.
std::vector<std::uint32_t> counters(const std::vector<std::uint8_t>& audio);

// The first frame where the counter does not go up by one from the frame
// before, or values.size() when it goes up all the way.
std::size_t firstBreak(const std::vector<std::uint32_t>& values);

} // namespace countersignal
