#pragma once
// Where the audio of a PCM WAVE file lies and what format it is in, read from
// the file's header: what the recovery of a cut log and the status's level
// meter both need of a log. Only the chunks within the first 4096 bytes are
// looked at; the control writes its "fmt " and "data" chunks right after the
// RIFF header.

#include <cstdint>
#include <optional>
#include <string>

namespace logger {

struct WaveLayout {
    std::uint64_t dataStart = 0;  // first audio byte
    std::uint32_t dataSize = 0;   // as the header has it
    std::uint32_t riffSize = 0;   // as the header has it
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
};

// The layout of the PCM WAVE file open as `fd`, `fileSize` bytes long, or
// nothing with the reason in `why` ("it is empty", "it is not a WAVE file",
// "its format is not PCM", ...). A layout has a rate and a block size.
std::optional<WaveLayout> readWaveLayout(int fd, std::uint64_t fileSize, std::string& why);

} // namespace logger
