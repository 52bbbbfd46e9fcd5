// How long the program takes to start over a big archive: from the main
// window's construction to its first paint, with 0, 100,000 and 1,000,000 logs
// (or the counts given), against `ls -f | sort` of the same log folder.
//
//   startup_bench [FOLDER [LOGS...]]      defaults: /tmp, 0 100000 1000000
//
// The whole program in this process, as options_open_bench has it: the main
// window over the real capture control, a settings file and a drive map of its
// own, drive C: a folder under FOLDER holding the logs as empty files. Each
// count runs in a process of its own, so that its peak memory is its own. The
// splash holds the main window back for 3 s whatever the archive, so the time
// to the window's first paint is given with the start-up work apart (the
// construction and load of the window, which list the archive). Use a tmpfs
// FOLDER (/dev/shm) for a million logs: they are made quickly there.

#include "bench/BenchArchive.h"
#include "logger/CaptureControl.h"
#include "platform/automation/Creation.h"
#include "platform/clock/Clock.h"
#include "platform/drives/MappedDriveService.h"
#include "platform/settings/IniSettingsStore.h"
#include "shell/MainWindow.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Notes the first paint of the main window.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* window) : window_(window) {}
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Paint)
            painted = true;
        return false;
    }

private:
    QWidget* window_;
};

int measure(int argc, char** argv, const std::filesystem::path& base, long long logs)
{
    std::string problem;
    const testsupport::TempFolder home("startup-bench", base, problem);
    if (home.path().empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    const auto config = home.path() / "config" / "Veldoran";
    const auto logFolder = home.path() / "c" / "Veldoran Log Data";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(logFolder);
    std::ofstream(config / "drives.ini") << "C=" << (home.path() / "c").string() << "\nC.Type=3\n";
    setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    if (!bench::createArchive({logFolder}, logs)) {
        std::perror("creating the logs");
        return 1;
    }

    QApplication app(argc, argv);
    void* module = dlopen(PELTAVOX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!module || reinterpret_cast<automation::DllRegisterServerFn>(dlsym(module, "DllRegisterServer"))() !=
                       automation::S_OK) {
        std::fprintf(stderr, "startup_bench: the capture control cannot be registered\n");
        return 1;
    }
    dlclose(module);
    settings::IniSettingsStore store((config / "Veldoran.ini").string());
    store.saveSetting("GoodDrives", "Drive0", "C:");
    drives::MappedDriveService drives((config / "drives.ini").string());

    const auto started = Clock::now();
    shell::MainWindow window({store, drives, clk::systemClock()}, std::make_unique<logger::CaptureControl>());
    window.load();
    const double work = seconds(started);
    FirstPaint paint(&window);
    window.installEventFilter(&paint);
    while (!paint.painted && seconds(started) < 60)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double shown = seconds(started);
    const std::size_t listed = window.state().logCatalog.size();

    std::vector<double> shellRuns;
    const std::string listAndSort = bench::listAndSortCommand({logFolder});
    for (int run = 0; run < 4; ++run) {
        const auto from = Clock::now();
        bench::runShell(listAndSort);
        if (run > 0)
            shellRuns.push_back(seconds(from));
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%8lld logs: start-up work %.3f s (ls -f | sort %.3f s, ratio %.2f), main window painted at %.3f s%s;"
                " %zu listed; peak memory %.1f MB\n",
                logs, work, bench::best(shellRuns), logs > 0 ? work / bench::best(shellRuns) : 0.0, shown,
                paint.painted ? "" : " (NOT painted within 60 s)", listed, static_cast<double>(usage.ru_maxrss) / 1024.0);
    return paint.painted && listed == static_cast<std::size_t>(logs) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::filesystem::path base = argc > 1 ? argv[1] : "/tmp";
    std::vector<long long> counts;
    for (int i = 2; i < argc; ++i)
        counts.push_back(std::max(0LL, std::atoll(argv[i])));
    if (counts.empty())
        counts = {0, 100'000, 1'000'000};
    std::printf("start-up of the program over an archive in %s (the splash holds the window for 3 s):\n", base.c_str());
    std::fflush(stdout);
    int status = 0;
    for (const long long logs : counts) {
        const pid_t child = fork();
        if (child == 0) {
            const int result = measure(argc > 0 ? 1 : 0, argv, base, logs);
            std::fflush(stdout); // _exit does not
            _exit(result);
        }
        int result = 0;
        if (child < 0 || waitpid(child, &result, 0) != child || !WIFEXITED(result) || WEXITSTATUS(result) != 0)
            status = 1;
    }
    return status;
}
