// first_audio_probe: a preloaded library that tells the benchmark scripts what
// a sound program's start-up cost, measured the same way for ours and for the
// plain tool: the CPU time of the whole process and the wall time from its start
// to the first frames that moved through ALSA (snd_pcm_writei for a player,
// snd_pcm_readi for a recorder).
//
//   BENCH_FIRST_AUDIO_REPORT=FILE LD_PRELOAD=.../libfirst_audio_probe.so COMMAND
//
// FILE gets one line, "CPU_SECONDS WALL_SECONDS", at the first call that moved
// frames; the wall time counts from BENCH_START_NS (set by child_usage), or is
// -1 without it. The calls themselves go on to ALSA unchanged.

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

std::atomic<bool> reported{false};

double seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

void reportFirstAudio()
{
    if (reported.exchange(true))
        return;
    const char* path = std::getenv("BENCH_FIRST_AUDIO_REPORT");
    if (!path)
        return;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    double wall = -1;
    if (const char* start = std::getenv("BENCH_START_NS")) {
        const long long ns = static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
        wall = static_cast<double>(ns - std::atoll(start)) / 1e9;
    }
    if (std::FILE* out = std::fopen(path, "w")) {
        std::fprintf(out, "%.6f %.3f\n", seconds(usage.ru_utime) + seconds(usage.ru_stime), wall);
        std::fclose(out);
    }
}

// ALSA's own functions, looked up at their first call. Plain atomics rather
// than function-local statics: the probe links no C++ run-time.
std::atomic<void*> realWritei{nullptr};
std::atomic<void*> realReadi{nullptr};

// ALSA's own function. A library loaded with dlopen and RTLD_LOCAL (the capture
// control is) keeps ALSA out of the global scope that RTLD_NEXT searches, so
// the loaded library itself is asked then.
template <typename Fn>
Fn next(const char* name, std::atomic<void*>& cache)
{
    void* found = cache.load(std::memory_order_acquire);
    if (!found) {
        found = dlsym(RTLD_NEXT, name);
        if (!found) {
            if (void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD))
                found = dlsym(alsa, name);
        }
        if (!found)
            std::abort(); // a process without ALSA never calls these
        cache.store(found, std::memory_order_release);
    }
    return reinterpret_cast<Fn>(found);
}

} // namespace

extern "C" __attribute__((visibility("default"))) snd_pcm_sframes_t
snd_pcm_writei(snd_pcm_t* pcm, const void* buffer, snd_pcm_uframes_t size)
{
    using Fn = snd_pcm_sframes_t (*)(snd_pcm_t*, const void*, snd_pcm_uframes_t);
    const snd_pcm_sframes_t moved = next<Fn>("snd_pcm_writei", realWritei)(pcm, buffer, size);
    if (moved > 0)
        reportFirstAudio();
    return moved;
}

extern "C" __attribute__((visibility("default"))) snd_pcm_sframes_t
snd_pcm_readi(snd_pcm_t* pcm, void* buffer, snd_pcm_uframes_t size)
{
    using Fn = snd_pcm_sframes_t (*)(snd_pcm_t*, void*, snd_pcm_uframes_t);
    const snd_pcm_sframes_t moved = next<Fn>("snd_pcm_readi", realReadi)(pcm, buffer, size);
    if (moved > 0)
        reportFirstAudio();
    return moved;
}
