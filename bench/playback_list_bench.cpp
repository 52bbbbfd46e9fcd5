// How fast the playback list is refreshed: RefreshPlaybackList (scan of both
// log folders, sort, fill of the list) over many finished logs on drives C: and
// D:, against `ls -f DIR1 DIR2 | sort` over the same folders, which lists and
// sorts the same names and nothing more, and against `find -printf '%T@ %f' |
// sort -n`, which lists them with their modification times in the order of
// those, as the catalogue keeps them.
//
//   playback_list_bench [FOLDER [LOGS]]      defaults: /tmp, 100000
//
// The logs are empty files named as the recorder names them: 15-minute logs one
// after another over about a thousand days, a day's logs on one drive, the next
// day's on the other. Each side runs several times after one untimed run (the
// best run counts); sort runs in the C locale, the byte order of the catalogue.
// Each timed refresh reads the folders afresh, as at start-up; the target is a
// ratio of at most 1. Then the two refreshes of a rollover (a log added, the
// oldest deleted), which follow the folders, are timed. The files are deleted
// after.

#include "bench/BenchArchive.h"
#include "core/ProgramState.h"
#include "library/PlaybackList.h"
#include "platform/drives/testing/FakeDriveService.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRuns = 5;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string base = argc > 1 ? argv[1] : "/tmp";
    const int logs = argc > 2 ? std::atoi(argv[2]) : 100000;
    if (logs < 1) {
        std::fprintf(stderr, "usage: playback_list_bench [FOLDER [LOGS]]   (LOGS at least 1)\n");
        return 2;
    }
    std::string problem;
    const testsupport::TempFolder folder("playback-bench", base, problem);
    if (folder.path().empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    const std::filesystem::path root = folder.path();
    const auto c = root / "C" / "Veldoran Log Data";
    const auto d = root / "D" / "Veldoran Log Data";
    std::filesystem::create_directories(c);
    std::filesystem::create_directories(d);

    int status = 0;
    {
        QApplication app(argc, argv);
        drives::FakeDriveService drives;
        drives.setDrive('C', {root / "C"});
        drives.setDrive('D', {root / "D"});
        core::ProgramState state;
        state.goodDrives = {"C:", "D:"};
        library::PlaybackList list(state, drives);
        list.resize(320, 480);
        list.show();

        std::printf("creating %d finished logs in %s ...\n", logs, root.c_str());
        if (!bench::createArchive({c, d}, logs)) {
            std::perror("creating the logs");
            status = 1;
        } else {
            const std::string listAndSort = bench::listAndSortCommand({c, d});
            const std::string listTimesAndSort = bench::listTimesAndSortCommand({c, d});
            std::vector<double> refreshRuns;
            std::vector<double> shellRuns;
            std::vector<double> timedShellRuns;
            bool listed = true;
            for (int run = 0; run <= kRuns && listed; ++run) {
                // Each run reads every folder afresh, as at start-up.
                list.catalogue().forget();
                auto from = Clock::now();
                listed = list.RefreshPlaybackList();
                QApplication::processEvents();
                if (run > 0)
                    refreshRuns.push_back(seconds(from));
                from = Clock::now();
                if (!bench::runShell(listAndSort))
                    listed = false;
                if (run > 0)
                    shellRuns.push_back(seconds(from));
                from = Clock::now();
                if (!bench::runShell(listTimesAndSort))
                    listed = false;
                if (run > 0)
                    timedShellRuns.push_back(seconds(from));
            }
            // A rollover's two refreshes: a log finished, then the oldest
            // deleted, each followed rather than read afresh.
            std::vector<double> followedRuns;
            for (int run = 0; run < kRuns && listed; ++run) {
                const std::string newest = (c / bench::archiveLogName(logs + run)).string();
                ::close(::open(newest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
                auto from = Clock::now();
                listed = list.RefreshPlaybackList();
                QApplication::processEvents();
                std::filesystem::remove(drives.nativePath(state.logCatalog.front().path).value());
                listed = listed && list.RefreshPlaybackList();
                QApplication::processEvents();
                followedRuns.push_back(seconds(from));
            }
            if (!listed || state.logCatalog.size() != static_cast<std::size_t>(logs)) {
                std::fprintf(stderr, "the refresh or the shell command failed (%zu of %d logs listed)\n",
                             state.logCatalog.size(), logs);
                status = 1;
            } else {
                rusage usage{};
                getrusage(RUSAGE_SELF, &usage);
                std::printf("RefreshPlaybackList: best %.3f s, mean %.3f s over %d runs (%d lines)\n",
                            bench::best(refreshRuns), bench::mean(refreshRuns), kRuns, list.count());
                std::printf("ls -f | sort:        best %.3f s, mean %.3f s over %d runs\n", bench::best(shellRuns),
                            bench::mean(shellRuns), kRuns);
                std::printf("ratio:               %.2f (target: at most 1)\n", bench::best(refreshRuns) / bench::best(shellRuns));
                std::printf("find -printf | sort: best %.3f s, mean %.3f s over %d runs (names with their times)\n",
                            bench::best(timedShellRuns), bench::mean(timedShellRuns), kRuns);
                std::printf("ratio to it:         %.2f (target: at most 1)\n",
                            bench::best(refreshRuns) / bench::best(timedShellRuns));
                std::printf("followed, a log added then the oldest deleted: best %.4f s, mean %.4f s\n",
                            bench::best(followedRuns), bench::mean(followedRuns));
                std::printf("peak memory:         %.1f MB (maximum resident set, list shown)\n",
                            static_cast<double>(usage.ru_maxrss) / 1024.0);
            }
        }
    }
    return status;
}
