// child_usage: runs one command and writes what it cost, for the benchmark
// scripts that compare a program of ours with the plain tool doing the same job.
//
//   child_usage [--window FROM TO] REPORT COMMAND [ARG...]
//
// The command runs with this program's standard streams. When it has exited,
// REPORT gets one line: its CPU seconds (user + system, all its threads), its
// peak resident memory in KiB (ru_maxrss) and its wall seconds. The exit status
// is the command's (128 + the signal when it was killed).
//
// With --window, the line goes on with the CPU seconds the command's threads
// ran between FROM and TO seconds after the fork, and that window's length: the
// steady part of a run, with its start-up and its end left out. The threads are
// read from /proc at both ends, so a thread that ends inside the window is not
// counted; "- -" when the command was not running at both ends.
//
// The command's environment gets BENCH_START_NS, the CLOCK_MONOTONIC time of
// the fork, for first_audio_probe, which reports the start-up from there.

#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

bool exited(pid_t pid)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

// The nanoseconds all threads of pid have run, from each thread's schedstat;
// -1 when the process is gone (or has exited and waits to be reaped).
long long threadsRunNs(pid_t pid)
{
    if (exited(pid))
        return -1;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return -1;
    long long total = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::FILE* stat = std::fopen((tasks + "/" + entry->d_name + "/schedstat").c_str(), "r");
        long long ran = 0;
        if (stat && std::fscanf(stat, "%lld", &ran) == 1)
            total += ran;
        if (stat)
            std::fclose(stat);
    }
    closedir(dir);
    return total;
}

// Sleeps until a CLOCK_MONOTONIC time, or until pid has exited (looked at
// once a second: seldom enough not to disturb what is measured, and often
// enough that a run ending inside the window is reaped, and its wall time
// taken, within a second). False when it has exited.
bool sleepUntil(long long monotonicAtNs, pid_t pid)
{
    for (;;) {
        if (exited(pid))
            return false;
        const long long left = monotonicAtNs - monotonicNs();
        if (left <= 0)
            return true;
        const long long step = std::min(left, 999'999'999LL);
        const timespec pause{0, static_cast<long>(step)};
        nanosleep(&pause, nullptr);
    }
}

} // namespace

int main(int argc, char** argv)
{
    double windowFrom = -1;
    double windowTo = -1;
    if (argc >= 4 && std::strcmp(argv[1], "--window") == 0) {
        windowFrom = std::atof(argv[2]);
        windowTo = std::atof(argv[3]);
        argv += 3;
        argc -= 3;
    }
    if (argc < 3 || (windowFrom >= 0 && !(windowTo > windowFrom))) {
        std::fprintf(stderr, "usage: child_usage [--window FROM TO] REPORT COMMAND [ARG...]\n");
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
    long long windowNs = -1;
    if (windowFrom >= 0) {
        if (sleepUntil(started + static_cast<long long>(windowFrom * 1e9), child)) {
            const long long atFrom = threadsRunNs(child);
            if (sleepUntil(started + static_cast<long long>(windowTo * 1e9), child)) {
                const long long atTo = threadsRunNs(child);
                if (atFrom >= 0 && atTo >= atFrom)
                    windowNs = atTo - atFrom;
            }
        }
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
    std::fprintf(out, "%.6f %ld %.3f", seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss, wall);
    if (windowFrom >= 0 && windowNs >= 0)
        std::fprintf(out, " %.6f %.3f", static_cast<double>(windowNs) / 1e9, windowTo - windowFrom);
    else if (windowFrom >= 0)
        std::fprintf(out, " - -");
    std::fprintf(out, "\n");
    std::fclose(out);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
