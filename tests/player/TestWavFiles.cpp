/*
 * Generates WAV files of reproducible noise together with the bytes expected at the device, and a
 * set of damaged files. writeWav draws each sample once and derives from it both what libsndfile
 * stores and what deviceBytes holds, so the expectation never depends on reading the file back.
 * writeUnreadableFiles takes one good file from writeWav and cuts or overwrites copies of its
 * bytes.
 */
#include "tests/player/TestWavFiles.h"

#include <sndfile.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace player_test {
namespace {

namespace fs = std::filesystem;

int subtype(Encoding encoding)
{
    switch (encoding) {
    case Encoding::U8: return SF_FORMAT_PCM_U8;
    case Encoding::S16: return SF_FORMAT_PCM_16;
    case Encoding::S24: return SF_FORMAT_PCM_24;
    case Encoding::S32: return SF_FORMAT_PCM_32;
    }
    return SF_FORMAT_PCM_16;
}

} // namespace

std::string TestWav::deviceBytesFrom(long long frame) const
{
    const auto at = static_cast<std::size_t>(frame) * deviceFrameBytes;
    // Tested first because substr throws when the start lies past the end. With 4-byte frames,
    // frame 100 starts at byte 400.
    return at >= deviceBytes.size() ? std::string() : deviceBytes.substr(at);
}

TestWav writeWav(const fs::path& path, const WavSpec& spec)
{
    SF_INFO info{};
    info.samplerate = spec.rate;
    info.channels = spec.channels;
    info.format = SF_FORMAT_WAV | subtype(spec.encoding);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        throw std::runtime_error("cannot write " + path.string() + ": " + sf_strerror(nullptr));

    TestWav wav;
    wav.path = path;
    // The cast drops any fraction of a frame: 0.5 s at 8000 Hz gives 4000 frames.
    wav.frames = static_cast<long long>(spec.seconds * spec.rate);
    const auto samples = static_cast<std::size_t>(wav.frames) * static_cast<std::size_t>(spec.channels);
    // The seed comes from rate and channels alone (8000 Hz mono gives 80001), so each run writes
    // the same samples.
    std::mt19937 random(static_cast<unsigned>(spec.rate * 10 + spec.channels));
    if (spec.encoding == Encoding::U8) {
        // Written as 16-bit values that libsndfile stores as exactly these bytes.
        std::string bytes(samples, '\0');
        std::vector<short> written(samples);
        for (std::size_t i = 0; i < samples; ++i) {
            const auto b = static_cast<unsigned char>(random() >> 24);
            bytes[i] = static_cast<char>(b);
            // 8-bit WAV samples are unsigned with silence at 128. Byte 200 becomes 72 * 256 =
            // 18432, and byte 0 becomes -32768.
            written[i] = static_cast<short>((b - 128) * 256);
        }
        sf_writef_short(file, written.data(), wav.frames);
        wav.deviceFrameBytes = static_cast<std::size_t>(spec.channels);
        wav.deviceBytes = std::move(bytes);
    } else {
        // The device gets the top 16 bits of each sample.
        std::vector<short> top(samples);
        std::vector<int> written(samples);
        for (std::size_t i = 0; i < samples; ++i) {
            const std::uint32_t r = random();
            top[i] = static_cast<short>(r >> 16);
            // The low bits are noise the device must not see. For r = 0x1234ABCD the device gets
            // 0x1234, while S32 stores the whole value; a player that rounded would send 0x1235.
            const std::uint32_t low = spec.encoding == Encoding::S16 ? 0 : (r & 0xFFFF);
            written[i] = static_cast<int>((static_cast<std::uint32_t>(top[i]) << 16) | low);
        }
        sf_writef_int(file, written.data(), wav.frames);
        wav.deviceFrameBytes = sizeof(short) * static_cast<std::size_t>(spec.channels);
        wav.deviceBytes.assign(reinterpret_cast<const char*>(top.data()), samples * sizeof(short));
    }
    // Closing completes the file, so a caller may read the path as soon as writeWav returns.
    sf_close(file);
    return wav;
}

std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<UnreadableFile> writeUnreadableFiles(const fs::path& folder)
{
    fs::create_directories(folder);
    const std::string good = readBytes(writeWav(folder / "good.wav", {8000, 1, Encoding::U8, 0.5}).path);
    std::vector<UnreadableFile> files;
    // A null bytes pointer lists the path without creating a file.
    const auto add = [&](const std::string& what, const std::string& name, const std::string* bytes) {
        const fs::path path = folder / name;
        if (bytes)
            writeBytes(path, *bytes);
        files.push_back({what, path});
    };
    std::string bytes;
    add("a missing file", "missing.wav", nullptr);
    bytes.clear();
    add("an empty file", "empty.wav", &bytes);
    bytes = "14:30:00 - 15:00:00 is not audio\nbut a text that someone named .wav\n";
    add("a text file", "text.wav", &bytes);
    // 30 bytes end inside the format chunk, whose fields occupy bytes 20 to 35.
    bytes = good.substr(0, 30);
    add("a file cut inside its header", "cut-header.wav", &bytes);
    bytes = good;
    std::memcpy(bytes.data(), "RIFQ", 4);
    add("a file without the RIFF mark", "no-riff.wav", &bytes);
    bytes = good;
    // Bytes 8 to 11 name the RIFF form, which is "WAVE" in the good file.
    std::memcpy(bytes.data() + 8, "AVI ", 4);
    add("a RIFF file of another form", "avi.wav", &bytes);
    bytes = good;
    bytes[22] = bytes[23] = '\0'; // the format's channel count
    add("a file of no channels", "no-channels.wav", &bytes);
    fs::create_directories(folder / "folder.wav");
    files.push_back({"a folder", folder / "folder.wav"});
    return files;
}

void PrintTo(const WavSpec& spec, std::ostream* out)
{
    // Indexed by the enumerator's value, so the order must match Encoding.
    static const char* const names[] = {"U8", "S16", "S24", "S32"};
    *out << names[static_cast<int>(spec.encoding)] << ' ' << spec.rate << " Hz, " << spec.channels
         << (spec.channels == 1 ? " channel, " : " channels, ") << spec.seconds << " s";
}

} // namespace player_test
