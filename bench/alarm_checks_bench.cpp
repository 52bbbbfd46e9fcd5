// The alarms' extra work per recorded second: the logger's readings judged by
// alarms::AlarmRules (one a second, as the logger makes them), and the second
// silence level in logger::InputLevel (the silence alarm's, beside the fixed
// -60 dBFS one) at 44100/16/2. bench/alarm_cost.sh runs it after measuring the
// capture's own CPU per recorded second (peltavox-host, and arecord doing the
// same capture in the same run), and passes those figures in, so that the
// alarms' share of the capture's cost is printed here.
//
//   alarm_checks_bench [CAPTURE_NS ARECORD_NS]   the capture's and arecord's CPU
//                                                per recorded second, in ns

#include "alarms/AlarmRules.h"
#include "logger/InputLevel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kRate = 44100;
constexpr int kChannels = 2;
constexpr int kAudioSeconds = 60;
constexpr int kReadingSeconds = 24 * 3600;
constexpr int kPasses = 15;

using Clock = std::chrono::steady_clock;

// The fastest of kPasses runs of `pass`, in nanoseconds per second of audio
// when the pass covers `seconds` of it.
double nsPerSecond(int seconds, const std::function<void()>& pass)
{
    double best = 1e300;
    for (int i = 0; i < kPasses; ++i) {
        const auto start = Clock::now();
        pass();
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        best = std::min(best, ns / seconds);
    }
    return best;
}

// A day of the logger's readings, one a second, that raises and clears
// alarms as a day of recording may: ten minutes of programme (-20 dBFS), then
// 40 s of silence (silence raised and cleared), 6 s at full scale every
// half hour (clipping), frames lost once an hour (audio-lost), the drive
// filling towards the space alarm and a rollover to a new log every hour.
std::vector<alarms::Reading> day()
{
    std::vector<alarms::Reading> readings;
    readings.reserve(kReadingSeconds);
    double quiet = 0;
    std::uint64_t lost = 0;
    for (int s = 0; s < kReadingSeconds; ++s) {
        alarms::Reading r;
        r.monotonicMs = 1'000'000 + std::uint64_t(s) * 1000;
        r.unixMs = 1'798'900'000'000 + std::int64_t(s) * 1000;
        r.recording = true;
        char name[64];
        std::snprintf(name, sizeof name, "/srv/logs/Veldoran Log Data/2701%02d%02d0000 .wav", 2 + s / 86400,
                      (s / 3600) % 24);
        r.log = name;
        r.drive = "D:";
        r.levelMeasured = true;
        const bool silent = s % 640 >= 600;
        const bool clipping = s % 1800 >= 900 && s % 1800 < 906;
        r.peakDbfs = silent ? -144.0 : clipping ? 0.0 : -20.0;
        quiet = silent ? quiet + 1 : 0;
        r.quietSeconds = quiet;
        if (s % 3600 == 1234)
            lost += 441;
        r.framesLost = lost;
        r.secondsAvailable = 30 * 3600 - std::int64_t(s) / 2;
        readings.push_back(std::move(r));
    }
    return readings;
}

// 16-bit stereo: `tone` dBFS at 1 kHz, with a click at `click` dBFS at the
// start of each tenth of a second when `clicks`.
std::vector<std::int16_t> signal(double tone, bool clicks, double click)
{
    std::vector<std::int16_t> samples;
    samples.reserve(std::size_t(kRate) * kChannels * kAudioSeconds);
    const double amplitude = 32768.0 * std::pow(10.0, tone / 20);
    const auto peak = static_cast<std::int16_t>(32767.0 * std::pow(10.0, click / 20));
    for (std::uint32_t n = 0; n < kRate * kAudioSeconds; ++n) {
        const bool isClick = clicks && n % (kRate / 10) == 0;
        const auto value = isClick ? peak : static_cast<std::int16_t>(std::lround(
                                                amplitude * std::sin(2 * M_PI * 1000.0 * n / kRate)));
        samples.push_back(value);
        samples.push_back(value);
    }
    return samples;
}

// InputLevel over the signal in the pieces the status gets (64 KiB), with the
// second level at `quietLevel` dBFS.
double levelCost(const std::vector<std::int16_t>& samples, double quietLevel, double& sink)
{
    constexpr std::size_t kPiece = 64 * 1024;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples.data());
    const std::size_t size = samples.size() * sizeof(std::int16_t);
    logger::InputLevel level;
    return nsPerSecond(kAudioSeconds, [&] {
        level.setFormat(kRate, 16, kChannels);
        level.setQuietLevel(quietLevel);
        for (std::size_t at = 0; at < size; at += kPiece)
            level.feed(bytes + at, std::min(kPiece, size - at));
        sink += level.peakDbfs() + level.silentSeconds() + level.quietSeconds();
    });
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 1 && argc != 3) {
        std::fputs("usage: alarm_checks_bench [CAPTURE_NS ARECORD_NS]\n", stderr);
        return 2;
    }
    double sink = 0;

    const std::vector<alarms::Reading> readings = day();
    std::size_t changes = 0;
    const double rules = nsPerSecond(kReadingSeconds, [&] {
        alarms::AlarmRules judge;
        changes = 0;
        // Each reading copied, as the logger makes one anew each second.
        for (const alarms::Reading& reading : readings) {
            const alarms::Reading made = reading;
            changes += judge.observe(made).size();
        }
    });

    // The second level is free when no sample rises above it (0 dBFS): the
    // level's cost without it. The default silence alarm (-60 dBFS) and one
    // at -40 dBFS, on a tone and on the case that costs it most, where each
    // piece's last sample above it is at its start.
    const std::vector<std::int16_t> tone = signal(-20, false, 0);
    const std::vector<std::int16_t> clicks = signal(-50, true, -6);
    const double toneWithout = levelCost(tone, 0.0, sink);
    const double toneAt60 = levelCost(tone, -60.0, sink);
    const double toneAt40 = levelCost(tone, -40.0, sink);
    const double clicksWithout = levelCost(clicks, 0.0, sink);
    const double clicksAt40 = levelCost(clicks, -40.0, sink);
    const double levelExtra = std::max({toneAt60 - toneWithout, toneAt40 - toneWithout, clicksAt40 - clicksWithout});
    const double extra = rules + std::max(levelExtra, 0.0);

    std::printf("alarm checks per recorded second, fastest of %d passes:\n", kPasses);
    std::printf("  AlarmRules, a day of readings (1/s, %zu changes):  %9.0f ns\n", changes, rules);
    std::printf("  InputLevel, -20 dBFS tone, no second level:       %9.0f ns\n", toneWithout);
    std::printf("  InputLevel, -20 dBFS tone, second level -60 dBFS: %9.0f ns\n", toneAt60);
    std::printf("  InputLevel, -20 dBFS tone, second level -40 dBFS: %9.0f ns\n", toneAt40);
    std::printf("  InputLevel, clicks on -50 dBFS, no second level:  %9.0f ns\n", clicksWithout);
    std::printf("  InputLevel, clicks on -50 dBFS, second -40 dBFS:  %9.0f ns\n", clicksAt40);
    std::printf("  the alarms' extra: rules + the dearest second level: %6.0f ns per recorded second\n", extra);
    if (argc == 3) {
        const double capture = std::atof(argv[1]);
        const double arecord = std::atof(argv[2]);
        std::printf("  capture's own CPU per recorded second: peltavox-host %.0f ns, arecord %.0f ns\n", capture,
                    arecord);
        if (capture > 0 && arecord > 0)
            std::printf("  the alarms' extra: %.3f%% of peltavox-host's capture, %.3f%% of arecord's "
                        "(goal: under 1%%)\n",
                        100 * extra / capture, 100 * extra / arecord);
    }
    std::printf("  (checksum %.0f)\n", sink);
    return 0;
}
