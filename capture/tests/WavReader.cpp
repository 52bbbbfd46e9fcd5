/*
 * Offers two views of one WAV file: the audio as libsndfile parses it, and header fields picked
 * from the raw bytes. The second walks no chunks, so its fixed offsets hold only for a plain
 * 44-byte header. Each call opens the file afresh and shares no state.
 */
#include "capture/tests/WavReader.h"

#include <sndfile.h>

#include <fstream>
#include <iterator>

std::optional<WavContents> readWav(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return std::nullopt;
    WavContents wav;
    wav.sampleRate = info.samplerate;
    wav.channels = info.channels;
    wav.format = info.format;
    wav.frames = info.frames;
    std::vector<std::uint8_t> chunk(65536);
    for (;;) {
        // Counts bytes, not frames, and converts no samples; the last read may be short, so only n
        // bytes are appended.
        const sf_count_t n = sf_read_raw(file, chunk.data(), static_cast<sf_count_t>(chunk.size()));
        if (n <= 0)
            break;
        wav.audio.insert(wav.audio.end(), chunk.begin(), chunk.begin() + n);
    }
    sf_close(file);
    return wav;
}

std::vector<std::uint8_t> readBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, which readHeader turns into nullopt.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::optional<WavHeader> readHeader(const std::string& path)
{
    const std::vector<std::uint8_t> b = readBytes(path);
    if (b.size() < 44)
        return std::nullopt;
    auto u16 = [&](std::size_t o) { return static_cast<std::uint16_t>(b[o] | b[o + 1] << 8); };
    // Little-endian: bytes 44 AC 00 00 (hex) give 44100.
    auto u32 = [&](std::size_t o) {
        return static_cast<std::uint32_t>(b[o] | b[o + 1] << 8 | b[o + 2] << 16 | static_cast<std::uint32_t>(b[o + 3]) << 24);
    };
    WavHeader h;
    h.riffSize = u32(4);
    h.formatTag = u16(20);
    h.channels = u16(22);
    h.samplesPerSec = u32(24);
    h.avgBytesPerSec = u32(28);
    h.blockAlign = u16(32);
    h.bitsPerSample = u16(34);
    h.dataSize = u32(40);
    h.fileSize = b.size();
    return h;
}
