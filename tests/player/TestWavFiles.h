#pragma once
// WAV files for the player's tests, written with libsndfile, with the bytes a
// player must hand the sound device for each: the stored bytes of an 8-bit
// file, native 16-bit samples for every other encoding. The samples are
// pseudo-random, so a stretch lost, repeated or moved never matches by chance.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace player_test {

enum class Encoding { U8, S16, S24, S32 };

struct WavSpec {
    int rate;
    int channels;
    Encoding encoding;
    double seconds;
};

struct TestWav {
    std::filesystem::path path;
    long long frames = 0;
    std::size_t deviceFrameBytes = 0;
    std::string deviceBytes; // every frame, from the first

    // What the device must get for a play from frame on.
    std::string deviceBytesFrom(long long frame) const;
};

TestWav writeWav(const std::filesystem::path& path, const WavSpec& spec);

// "S16 44100 Hz, 2 channels, 1 s": a WAV format as a test's parameter prints.
void PrintTo(const WavSpec& spec, std::ostream* out);

std::string readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::string& bytes);

// Files the player must refuse to open, each with a name for messages.
struct UnreadableFile {
    std::string what;
    std::filesystem::path path;
};
std::vector<UnreadableFile> writeUnreadableFiles(const std::filesystem::path& folder);

} // namespace player_test
