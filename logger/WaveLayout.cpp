/*
 * Finds where the audio of a PCM WAVE file begins and in what format it is, from one read of the
 * file's first 4096 bytes. It walks the chunks in order, takes the format from "fmt " and returns
 * at the first "data" chunk after it. Every failure returns nullopt and puts the reason in `why`,
 * worded to follow the file's name.
 */
#include "logger/WaveLayout.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace logger {
namespace {

// The smallest WAVE file: RIFF header, a 16-byte "fmt " chunk, a "data" chunk header.
constexpr std::uint64_t kSmallestHeader = 44;
// How far into the file the "data" chunk is looked for.
constexpr std::size_t kHeaderSearch = 4096;

std::uint32_t le32(const unsigned char* p)
{
    // Built byte by byte, so the host's byte order and the pointer's alignment do not matter. The
    // casts come before the shifts because a top byte of 128 or more shifted by 24 would overflow
    // a signed int. Bytes 44 AC 00 00 (hex) give 44100.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t le16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

} // namespace

std::optional<WaveLayout> readWaveLayout(int fd, std::uint64_t fileSize, std::string& why)
{
    if (fileSize == 0) {
        why = "it is empty";
        return std::nullopt;
    }
    if (fileSize < kSmallestHeader) {
        why = "it is shorter than a WAVE header (" + std::to_string(fileSize) + " bytes)";
        return std::nullopt;
    }
    unsigned char head[kHeaderSearch];
    ssize_t got;
    do
        got = ::pread(fd, head, sizeof head, 0);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        why = std::string("it cannot be read: ") + std::strerror(errno);
        return std::nullopt;
    }
    const std::uint64_t have = static_cast<std::uint64_t>(got);
    // The length is tested again on what was really read, which may be less than fileSize, before
    // the fixed offsets are used.
    if (have < kSmallestHeader || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
        why = "it is not a WAVE file";
        return std::nullopt;
    }
    WaveLayout layout;
    layout.riffSize = le32(head + 4);
    bool format = false;
    // Chunks start at 12, after "RIFF", its size and "WAVE". The condition keeps the 8-byte chunk
    // header inside the bytes read.
    for (std::uint64_t at = 12; at + 8 <= have;) {
        const unsigned char* chunk = head + at;
        const std::uint32_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The 16 format bytes must lie within the bytes read before they are decoded; format
            // tag 1 is PCM.
            if (size < 16 || at + 8 + 16 > have || le16(chunk + 8) != 1) {
                why = "its format is not PCM";
                return std::nullopt;
            }
            layout.channels = le16(chunk + 10);
            layout.samplesPerSec = le32(chunk + 12);
            layout.blockAlign = le16(chunk + 20);
            layout.bitsPerSample = le16(chunk + 22);
            if (layout.samplesPerSec == 0 || layout.blockAlign == 0) {
                why = "its format has no rate or no block size";
                return std::nullopt;
            }
            format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!format)
                break;
            layout.dataStart = at + 8;
            // The size as the header states it, not compared with fileSize.
            layout.dataSize = size;
            return layout;
        }
        // Chunks are padded to an even length, so a size of 5 moves on by 14. The 64-bit sum
        // cannot wrap, and a chunk reaching past the bytes read ends the loop.
        at += 8 + std::uint64_t(size) + (size & 1);
    }
    why = "it is not a WAVE file with a format and then audio";
    return std::nullopt;
}

} // namespace logger
