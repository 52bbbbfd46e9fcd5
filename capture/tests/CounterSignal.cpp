/*
 * Turns a running frame number into four little-endian bytes and back, so that a gap or repeat in
 * recorded audio appears as a step other than one.
 */
#include "capture/tests/CounterSignal.h"

#include <fstream>

namespace countersignal {

void writeCounter(const std::string& path, std::uint32_t first, std::uint32_t frames)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(frames) * 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const std::uint32_t n = first + i;
        std::uint8_t* f = bytes.data() + 4 * static_cast<std::size_t>(i);
        // Low half first: frame 65536 becomes 0, 0, 1, 0, which is 0 on the left and 1 on the
        // right.
        f[0] = static_cast<std::uint8_t>(n);
        f[1] = static_cast<std::uint8_t>(n >> 8);
        f[2] = static_cast<std::uint8_t>(n >> 16);
        f[3] = static_cast<std::uint8_t>(n >> 24);
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint32_t> counters(const std::vector<std::uint8_t>& audio)
{
    // Bytes after the last whole frame are ignored.
    std::vector<std::uint32_t> values(audio.size() / 4);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::uint8_t* f = audio.data() + 4 * i;
        values[i] = static_cast<std::uint32_t>(f[0] | f[1] << 8) | static_cast<std::uint32_t>(f[2] | f[3] << 8) << 16;
    }
    return values;
}

std::size_t firstBreak(const std::vector<std::uint32_t>& values)
{
    // An empty or one-frame list has no pair to compare and returns its size, meaning no break.
    for (std::size_t i = 1; i < values.size(); ++i)
        if (values[i] != values[i - 1] + 1)
            return i;
    return values.size();
}

} // namespace countersignal
