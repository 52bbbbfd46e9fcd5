/*
 * Fills folders with empty logs and builds and runs the shell pipelines that list and sort them.
 * createArchive gets its names from archiveLogName; the command builders only return text, which
 * runShell executes.
 */
#include "bench/BenchArchive.h"

#include "tests/support/ShellQuote.h"

#include <algorithm>
#include <fcntl.h>
#include <numeric>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {
namespace {

constexpr int kLogsPerDay = 96;

} // namespace

std::string logName(const QDateTime& start, const QDateTime& end)
{
    return start.toString(QStringLiteral("yyMMddHHmmss")).toStdString() + "  - " +
           end.toString(QStringLiteral("HHmmss")).toStdString() + ".wav";
}

std::string archiveLogName(long long k)
{
    // Log 4 starts 3600 + 1 s after midnight and ends 899 s later: "210601010001  - 011500.wav".
    const QDateTime start = QDateTime(QDate(2021, 6, 1), QTime(0, 0, 0)).addSecs(900LL * k + k % 3);
    return logName(start, start.addSecs(899));
}

bool createArchive(const std::vector<std::filesystem::path>& folders, long long count)
{
    // With two folders, log 96 is the first in folders[1] and log 192 returns to folders[0]. The
    // list must not be empty; a failure leaves the files already made.
    for (long long k = 0; k < count; ++k) {
        const auto& folder = folders[static_cast<std::size_t>(k / kLogsPerDay) % folders.size()];
        const int fd = ::open((folder / archiveLogName(k)).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return true;
}

bool runShell(const std::string& command)
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit does not flush output buffers copied from the
        // parent, which would print them twice.
        _exit(127);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string listAndSortCommand(const std::vector<std::filesystem::path>& folders)
{
    // Exported ahead of the pipeline so that sort, too, compares plain bytes.
    std::string command = "LC_ALL=C; export LC_ALL; ls -f";
    for (const auto& folder : folders)
        command += " " + testsupport::shellQuote(folder.string());
    return command + " | sort > /dev/null";
}

std::string listTimesAndSortCommand(const std::vector<std::filesystem::path>& folders)
{
    std::string command = "LC_ALL=C; export LC_ALL; find";
    for (const auto& folder : folders)
        command += " " + testsupport::shellQuote(folder.string());
    // find itself expands the \n; %T@ is seconds since the epoch, hence the numeric sort.
    return command + " -maxdepth 1 -type f -printf '%T@ %f\\n' | sort -n > /dev/null";
}

// Needs at least one run.
double best(const std::vector<double>& runs) { return *std::min_element(runs.begin(), runs.end()); }

double mean(const std::vector<double>& runs)
{
    return std::accumulate(runs.begin(), runs.end(), 0.0) / static_cast<double>(runs.size());
}

} // namespace bench
