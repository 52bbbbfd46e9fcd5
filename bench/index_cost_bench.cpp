// The archive index's cost per recorded second: what the program's index
// writer does for each log (its rows at the start, the first frame's time, the
// finish, and the loudness of every minute read back from the finished file)
// over one-minute logs of 44100/16/2, as the CPU time of the whole process
// (user + system, the worker's thread included) per second of audio indexed.
// bench/index_cost.sh runs it after measuring the capture's own CPU per
// recorded second (peltavox-host, and arecord doing the same capture in the
// same run) and passes those figures in, so that the index's share of the
// capture's cost is printed here.
//
//   index_cost_bench FOLDER [CAPTURE_NS ARECORD_NS]
//
// FOLDER gets the logs and the database (a few hundred MB, removed at the
// end). The logs are written before the measurement and read from the page
// cache, as a log just finished is.

#include "archive/IndexWriter.h"

#include <sndfile.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kLogSeconds = 60;
constexpr int kLogs = 30;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A minute of programme-like audio: two tones that beat, at about -20 dBFS.
bool writeLog(const fs::path& path, int index)
{
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = kChannels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<short> block(std::size_t(kRate) * kChannels);
    for (int s = 0; s < kLogSeconds; ++s) {
        for (int n = 0; n < kRate; ++n) {
            const double t = double(s * kRate + n) / kRate;
            const double v = 0.07 * std::sin(2 * M_PI * (220 + index) * t) + 0.03 * std::sin(2 * M_PI * 331 * t);
            block[std::size_t(n) * 2] = block[std::size_t(n) * 2 + 1] = short(v * 32767);
        }
        sf_writef_short(file, block.data(), kRate);
    }
    sf_close(file);
    return true;
}

std::string stamp(int minute)
{
    char name[64];
    std::snprintf(name, sizeof name, "2701021%01d%02d00", (14 + minute / 60) % 10, minute % 60);
    return name;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: index_cost_bench FOLDER [CAPTURE_NS ARECORD_NS]\n");
        return 2;
    }
    const fs::path folder = argv[1];
    const fs::path logs = folder / "Veldoran Log Data";
    fs::create_directories(logs);
    std::vector<fs::path> recording, finished;
    for (int i = 0; i < kLogs; ++i) {
        recording.push_back(logs / (stamp(i) + " .wav"));
        finished.push_back(logs / (stamp(i) + "  - " + stamp(i + 1).substr(6) + ".wav"));
        if (!writeLog(finished.back(), i)) {
            std::fprintf(stderr, "index_cost_bench: cannot write %s\n", finished.back().c_str());
            return 1;
        }
    }

    const double before = cpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    {
        archive::IndexWriter writer((folder / "archive.db").string());
        const std::int64_t t0 = 1'798'900'000'000'000;
        for (int i = 0; i < kLogs; ++i) {
            const std::int64_t start = t0 + std::int64_t(i) * kLogSeconds * 1'000'000;
            writer.logStarted({"D:", recording[std::size_t(i)].string(), kRate, 16, kChannels}, start);
            writer.firstFrameKnown(recording[std::size_t(i)].string(), start, 1,
                                   std::uint64_t(i) * kLogSeconds * kRate);
            writer.logFinished(recording[std::size_t(i)].string(), finished[std::size_t(i)].string(),
                               archive::LogEnding::Rollover, std::int64_t(kLogSeconds) * kRate,
                               start + kLogSeconds * 1'000'000);
        }
        writer.waitUntilIdle(true);
        if (!writer.problem().empty())
            std::fprintf(stderr, "index_cost_bench: the index: %s\n", writer.problem().c_str());
    }
    const double cpu = cpuSeconds() - before;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double audioSeconds = double(kLogs) * kLogSeconds;
    const double nsPerSecond = 1e9 * cpu / audioSeconds;
    std::printf("index and loudness of %d one-minute logs (44100/16/2): CPU %.3f s, wall %.3f s\n", kLogs, cpu, wall);
    std::printf("   per recorded second: %.0f ns CPU\n", nsPerSecond);
    if (argc == 4) {
        const double capture = std::atof(argv[2]);
        const double arecord = std::atof(argv[3]);
        std::printf("   capture (peltavox-host) per recorded second: %.0f ns; the index's share: %.1f%% (goal under 5%%)\n",
                    capture, 100 * nsPerSecond / capture);
        std::printf("   arecord per recorded second: %.0f ns; the index against it: %.1f%%\n", arecord,
                    100 * nsPerSecond / arecord);
    }
    fs::remove_all(folder);
    return 0;
}
