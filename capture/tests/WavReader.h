#pragma once
// Reads a WAV file with libsndfile, a reader independent of the control, and
// the raw header fields the control writes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct WavContents {
    int sampleRate = 0;
    int channels = 0;
    int format = 0;       // libsndfile's SF_FORMAT_* value
    std::int64_t frames = 0;
    std::vector<std::uint8_t> audio; // the sample bytes as stored in the file
};

// nullopt when libsndfile refuses the file.
std::optional<WavContents> readWav(const std::string& path);

struct WavHeader {
    std::uint32_t riffSize = 0;
    std::uint16_t formatTag = 0, channels = 0;
    std::uint32_t samplesPerSec = 0, avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0, bitsPerSample = 0;
    std::uint32_t dataSize = 0;
    std::uint64_t fileSize = 0;
};

// The fields of the 44-byte header the control writes; nullopt for a shorter file.
std::optional<WavHeader> readHeader(const std::string& path);
std::vector<std::uint8_t> readBytes(const std::string& path);
