// The cost of the status's input level per recorded second at 44100/16/2:
// InputLevel over the bytes in memory, against a plain loop that finds the
// loudest sample of the same bytes (the least any peak meter must do); then
// the status's whole path, the running log's new bytes read back from its file
// (LogTail, from the page cache) and measured. bench/input_level.sh runs it and
// times `sox -n stat` on the same audio.
//
//   input_level_bench WORKDIR   writes WORKDIR/level.raw and WORKDIR/level.wav
//                               (60 s each) and prints the figures

#include "logger/InputLevel.h"
#include "logger/LogTail.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kRate = 44100;
constexpr int kChannels = 2;
constexpr int kSeconds = 60;
constexpr std::size_t kBytesPerSecond = kRate * kChannels * 2;
constexpr int kPasses = 15;

using Clock = std::chrono::steady_clock;

// A signal whose every tenth of a second needs the level's second look: a
// -20 dBFS sine with noise, and half of the time silence with one click at the
// start of each tenth (the search for the last loud sample then reads the
// whole tenth).
std::vector<std::int16_t> signal()
{
    std::vector<std::int16_t> samples;
    samples.reserve(std::size_t(kRate) * kChannels * kSeconds);
    std::uint32_t noise = 2463534242u;
    for (std::uint32_t n = 0; n < kRate * kSeconds; ++n) {
        const bool quiet = (n / kRate) % 2 == 1;
        noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
        const double tone = 3276.8 * std::sin(2 * M_PI * 1000.0 * n / kRate) + double(noise % 64) - 32;
        const bool click = quiet && n % (kRate / 10) == 0;
        const auto value = static_cast<std::int16_t>(quiet ? (click ? 16000 : 0) : std::lround(tone));
        samples.push_back(value);
        samples.push_back(value);
    }
    return samples;
}

// The fastest of kPasses runs of `pass`, in nanoseconds per recorded second.
double nsPerSecond(const std::function<void()>& pass)
{
    double best = 1e300;
    for (int i = 0; i < kPasses; ++i) {
        const auto start = Clock::now();
        pass();
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        best = std::min(best, ns / kSeconds);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: input_level_bench WORKDIR\n", stderr);
        return 2;
    }
    const std::string raw = std::string(argv[1]) + "/level.raw";
    const std::string wav = std::string(argv[1]) + "/level.wav";
    const std::vector<std::int16_t> samples = signal();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples.data());
    const std::size_t size = samples.size() * sizeof(std::int16_t);
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = kChannels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(wav.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "input_level_bench: %s: %s\n", wav.c_str(), sf_strerror(nullptr));
        return 1;
    }
    sf_write_short(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);

    // The buffers as the status gets them: pieces of 64 KiB.
    constexpr std::size_t kPiece = 64 * 1024;
    logger::InputLevel level;
    double sink = 0;
    const double meter = nsPerSecond([&] {
        level.setFormat(kRate, 16, kChannels);
        for (std::size_t at = 0; at < size; at += kPiece)
            level.feed(bytes + at, std::min(kPiece, size - at));
        sink += level.peakDbfs() + level.silentSeconds();
    });

    const double plain = nsPerSecond([&] {
        int highest = 0;
        int lowest = 0;
        for (std::size_t i = 0; i < size / 2; ++i) {
            const int s = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
            highest = std::max(highest, s);
            lowest = std::min(lowest, s);
        }
        sink += highest - lowest;
    });

    const double fromFile = nsPerSecond([&] {
        logger::LogTail tail;
        tail.follow(wav);
        level.setFormat(kRate, 16, kChannels);
        tail.readNew([&](const std::uint8_t* piece, std::size_t count) { level.feed(piece, count); });
        sink += level.peakDbfs();
    });

    std::printf("input level, %d s of 44100/16/2 (%zu bytes a second), fastest of %d passes:\n", kSeconds,
                kBytesPerSecond, kPasses);
    std::printf("  InputLevel over the bytes in memory:        %9.0f ns per recorded second (%.4f%% of a CPU)\n",
                meter, meter / 1e7);
    std::printf("  plain loop, loudest sample of the bytes:    %9.0f ns per recorded second\n", plain);
    std::printf("  LogTail + InputLevel, read from the file:   %9.0f ns per recorded second (%.4f%% of a CPU)\n",
                fromFile, fromFile / 1e7);
    std::printf("  (peak %.2f dBFS, checksum %.0f)\n", level.peakDbfs(), sink);
    return 0;
}
