// child_usage: runs one command and writes what it cost, for the benchmark
// scripts that compare a program of ours with the plain tool doing the same job.
//
//   child_usage REPORT COMMAND [ARG...]
//
// The command runs with this program's standard streams. When it has exited,
// REPORT gets one line: its CPU seconds (user + system, all its threads), its
// peak resident memory in KiB (ru_maxrss) and its wall seconds. The exit status
// is the command's (128 + the signal when it was killed).
//
// The command's environment gets BENCH_START_NS, the CLOCK_MONOTONIC time of
// the fork, for first_audio_probe, which reports the start-up from there.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

double seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: child_usage REPORT COMMAND [ARG...]\n");
        return 2;
    }
    const char* report = argv[1];
    const long long started = monotonicNs();
    setenv("BENCH_START_NS", std::to_string(started).c_str(), 1);

    const pid_t child = fork();
    if (child < 0) {
        std::perror("child_usage: fork");
        return 2;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::fprintf(stderr, "child_usage: %s: %s\n", argv[2], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("child_usage: wait4");
            return 2;
        }
    }
    const double wall = static_cast<double>(monotonicNs() - started) / 1e9;

    std::FILE* out = std::fopen(report, "w");
    if (!out) {
        std::fprintf(stderr, "child_usage: cannot write %s: %s\n", report, std::strerror(errno));
        return 2;
    }
    std::fprintf(out, "%.6f %ld %.3f\n", seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss, wall);
    std::fclose(out);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
