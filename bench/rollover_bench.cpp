// How long the user-interface thread is busy when a log rolls over with
// auto-delete on, on a drive whose log folder holds many finished logs, and
// whether any audio is lost meanwhile.
//
//   rollover_bench [FOLDER [LOGS]]      defaults: /tmp, 100000
//
// The real capture control records the default ALSA device (run it under the
// private sound server: eval "$(scripts/sound-server.sh start DIR)"). Drive C:
// is a fresh folder under FOLDER whose log folder holds LOGS finished logs
// named as the recorder names them, 15-minute logs over about a thousand days
// (empty but for the oldest few, which hold enough that deleting one makes room);
// its free space is set below the reserve before each rollover and raised once
// the oldest log is gone, so each rollover deletes exactly one log. The clock
// the logger reads is a fake one that jumps past the maximum log length, so the
// rollover comes at once while the audio runs in real time.
//
// Each of the five rollovers is one elapsed-time tick: the stop of the log, the
// drive choice (deletion of the oldest log, two refreshes of the playback list
// with its scan, sort and fill, the space table) and the start of the next log.
// Its wall time is the busy time; the target is under 0.1 s whatever the
// number of logs. The time is split into the list refreshes (which follow the
// log folder rather than read it again), the waiting events run in the yields,
// and everything else (the control's stop and start, the rename, the deletion,
// the space table).
//
// No audio may be lost: the debug channel must show no "Audio input overrun"
// line, and each log's audio must be as long as it was recording (its wall time
// × 176,400 bytes a second) within one buffer of the control. Rollovers are
// gapless, so a log that a rollover started holds the audio from the previous
// log's stop, at the start of the tick, not from the end of the rollover. The
// files are deleted after.

#include "core/ProgramState.h"
#include "library/PlaybackList.h"
#include "logger/CaptureControl.h"
#include "logger/LoggerContext.h"
#include "logger/LogRecorder.h"
#include "logger/PlaybackHooks.h"
#include "platform/automation/Creation.h"
#include "platform/clock/testing/FakeClock.h"
#include "platform/debug/DebugOutput.h"
#include "platform/drives/testing/FakeDriveService.h"
#include "platform/settings/testing/MemorySettingsStore.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ServerRegistration.h"
#include "tests/support/TempFolder.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QDateTime>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRollovers = 5;
constexpr int kLogsPerDay = 96;
constexpr std::int32_t kBytesPerSecond = 44100 * 2 * 2;
// The control's BufferSize in the main window's state: the unit in which audio
// reaches the file, so the most a log's length may honestly differ by.
constexpr std::int64_t kBufferBytes = 20000;
constexpr std::int16_t kReserveMb = 10;
constexpr std::uint64_t kFreeBelowReserve = 10'000'000; // under 10,500,000
constexpr std::uint64_t kFreeWithRoom = 50'000'000'000;
constexpr std::size_t kDeletedLogBytes = 600'000;

using Steady = std::chrono::steady_clock;

double secondsBetween(Steady::time_point from, Steady::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

std::string logName(const QDateTime& start, const QDateTime& end)
{
    return start.toString(QStringLiteral("yyMMddHHmmss")).toStdString() + "  - " +
           end.toString(QStringLiteral("HHmmss")).toStdString() + ".wav";
}

// Creates the finished logs in name order (so oldest first) and returns their names.
std::vector<std::string> createLogs(const std::filesystem::path& folder, int logs)
{
    // Starts a few seconds apart from a plain 15-minute grid, as rollover after
    // the stop and start of a log gives them.
    const QDateTime first(QDate(2021, 6, 1), QTime(0, 0, 0));
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(logs));
    for (int k = 0; k < logs; ++k) {
        const QDateTime start = first.addSecs(900LL * k + k % 3);
        names.push_back(logName(start, start.addSecs(899)));
        const int fd = ::open((folder / names.back()).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0)
            return {};
        // The drive choice deletes only where a deletion can make room: the
        // logs the rollovers delete take the half megabyte the drive lacks.
        if (k <= kRollovers) {
            const std::string data(kDeletedLogBytes, '\x55');
            const bool written = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
            ::close(fd);
            if (!written)
                return {};
            continue;
        }
        ::close(fd);
    }
    return names;
}

// The record side's refreshes go to a real playback list; each is timed while
// a rollover is measured.
class TimedPlaybackHooks : public logger::PlaybackHooks {
public:
    explicit TimedPlaybackHooks(library::PlaybackList& list) : list_(list) {}

    bool rescanLogList() override
    {
        const auto from = Steady::now();
        const bool listed = list_.RefreshPlaybackList();
        refreshSeconds += secondsBetween(from, Steady::now());
        ++refreshes;
        followed += list_.catalogue().lastWay() == library::LiveLogCatalog::Way::Followed;
        return listed;
    }
    void loadSelectedLog(bool) override {} // there is no player here

    void reset()
    {
        refreshSeconds = 0;
        refreshes = 0;
        followed = 0;
    }

    double refreshSeconds = 0;
    int refreshes = 0;
    int followed = 0;

private:
    library::PlaybackList& list_;
};

// The bytes of audio in a log, read with libsndfile; -1 when it cannot be read
// as 44100 Hz 16-bit stereo.
std::int64_t audioBytes(const std::filesystem::path& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return -1;
    sf_close(file);
    if (info.samplerate != 44100 || info.channels != 2 || (info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_16)
        return -1;
    return static_cast<std::int64_t>(info.frames) * 4;
}

struct LogCheck {
    std::string name;
    double seconds = 0;
    std::int64_t bytes = -1;
    std::int64_t expected = 0;
    bool ok() const { return bytes >= 0 && std::llabs(bytes - expected) <= kBufferBytes; }
};

LogCheck checkLog(const std::filesystem::path& path, Steady::time_point started, Steady::time_point stopped)
{
    LogCheck check;
    check.name = path.filename().string();
    check.seconds = secondsBetween(started, stopped);
    check.bytes = audioBytes(path);
    check.expected = static_cast<std::int64_t>(check.seconds * kBytesPerSecond + 0.5);
    return check;
}

void printLog(const LogCheck& log)
{
    if (log.bytes < 0) {
        std::printf("    log %s: cannot be read as 44100/16/2 audio\n", log.name.c_str());
        return;
    }
    std::printf("    log \"%s\": %.3f s recording, %lld audio bytes, expected %lld, off %+lld (%s)\n",
                log.name.c_str(), log.seconds, static_cast<long long>(log.bytes),
                static_cast<long long>(log.expected), static_cast<long long>(log.bytes - log.expected),
                log.ok() ? "within one buffer" : "MORE THAN ONE BUFFER");
}

// The control is registered in a class registry of this run only.
bool registerControl(const std::filesystem::path& dataHome)
{
    const std::string problem = testsupport::registerServer(PELTAVOX_LIBRARY, dataHome);
    if (!problem.empty())
        std::fprintf(stderr, "the capture control could not be registered: %s\n", problem.c_str());
    return problem.empty();
}

struct Rollover {
    double busy = 0;
    double refresh = 0;
    int followed = 0; // refreshes that followed the folder instead of reading it
    double yields = 0;
    int refreshes = 0;
};

// Records, rolls over kRollovers times and prints the figures; false when
// something failed or audio was lost.
bool runBenchmark(const std::filesystem::path& cFolder, std::vector<std::string> logs)
{
    const std::filesystem::path logFolder = cFolder / "Veldoran Log Data";
    drives::FakeDriveService drives;
    drives.setDrive('C', {cFolder, drives::DriveFixed, drives::DiskSpace{kFreeWithRoom, 2 * kFreeWithRoom}});
    settings::MemorySettingsStore store;
    clk::FakeClock clock;
    // A while after the newest of the logs made, so the recorded ones sort last.
    clock.setNow(QDateTime(QDate(2024, 6, 1), QTime(9, 0, 0)));
    core::ProgramState state;
    state.goodDrives = {"C:"};
    state.reserve = kReserveMb;
    state.maxTime = 60;
    state.autoDelete = 1;
    state.currentBytesPerSecond = kBytesPerSecond;

    std::vector<ui::MessageBoxRequest> boxes;
    const auto previousPresenter = ui::setMessageBoxPresenter([&](const ui::MessageBoxRequest& r) {
        boxes.push_back(r);
        return ui::MessageResult::Ok;
    });

    library::PlaybackList list(state, drives);
    list.resize(320, 480);
    list.show();
    TimedPlaybackHooks hooks(list);

    logger::CaptureControl control;
    if (!control.isCreated()) {
        std::fprintf(stderr, "no capture control: %s\n", control.why().c_str());
        ui::setMessageBoxPresenter(previousPresenter);
        return false;
    }
    control.setSamplesPerSec(44100);
    control.setBitsPerSample(16);
    control.setChannels(2);

    // The oldest log that is left; once it is gone the drive has room again.
    std::size_t deleted = 0;
    double yieldSeconds = 0;
    logger::LoggerContext ctx{state, store, drives, clock, control, nullptr, &hooks, [&] {
        const auto from = Steady::now();
        QCoreApplication::processEvents();
        std::error_code error;
        if (deleted < logs.size() && !std::filesystem::exists(logFolder / logs[deleted], error) && !error) {
            ++deleted;
            drives.setFreeBytes('C', kFreeWithRoom);
        }
        yieldSeconds += secondsBetween(from, Steady::now());
    }};
    logger::LogRecorder recorder(ctx);

    bool ok = true;
    {
        debug::ScopedCapture debugLines;
        hooks.rescanLogList(); // as at start-up
        // Scan and sort alone, on a copy of the state, to split the refresh's time.

        recorder.requestStart();
        Steady::time_point logStarted = Steady::now();
        if (!control.recording()) {
            std::fprintf(stderr, "the first log did not start\n");
            ok = false;
        }

        std::vector<Rollover> rollovers;
        std::vector<LogCheck> checks;
        for (int r = 0; r < kRollovers && ok; ++r) {
            testsupport::runFor(2000);
            const std::string recordingPath = control.fileName();
            const std::string oldest = logs[deleted];
            drives.setFreeBytes('C', kFreeBelowReserve);
            clock.advance((state.maxTime * 60 + 1) * 1000LL);
            hooks.reset();
            yieldSeconds = 0;

            const auto tickStart = Steady::now();
            recorder.elapsedTick();
            const auto tickEnd = Steady::now();

            Rollover roll;
            roll.busy = secondsBetween(tickStart, tickEnd);
            roll.refresh = hooks.refreshSeconds;
            roll.refreshes = hooks.refreshes;
            roll.yields = yieldSeconds;
            roll.followed = hooks.followed;
            rollovers.push_back(roll);

            const std::string finished = logger::LogRecorder::finishedName(recordingPath, clock.now().time());
            const LogCheck check = checkLog(finished, logStarted, tickStart);
            checks.push_back(check);
            logStarted = tickStart; // the next log goes on from this log's stop

            std::error_code error;
            const bool oldestGone = !std::filesystem::exists(logFolder / oldest, error) && !error;
            const bool nextKept = deleted >= logs.size() || std::filesystem::exists(logFolder / logs[deleted], error);
            std::printf("rollover %d: busy %.4f s = %d list refreshes %.4f s in all (%d followed the folder, %d read it)"
                        " + waiting events %.4f s + the rest %.4f s\n",
                        r + 1, roll.busy, roll.refreshes, roll.refresh, roll.followed, roll.refreshes - roll.followed,
                        roll.yields, roll.busy - roll.refresh - roll.yields);
            std::printf("    deleted \"%s\"%s; list %d lines, catalogue %zu logs\n", oldest.c_str(),
                        oldestGone && nextKept ? "" : " (NOT exactly the oldest one)", list.count(),
                        state.logCatalog.size());
            printLog(check);
            if (!oldestGone || !nextKept || !check.ok() || !control.recording()) {
                if (!control.recording())
                    std::printf("    no log is recording after the rollover\n");
                ok = false;
            }
        }

        testsupport::runFor(1000);
        const std::string recordingPath = control.fileName();
        const auto stopAt = Steady::now();
        recorder.requestStop();
        testsupport::runFor(100);
        if (ok) {
            std::printf("after the last rollover, stopped by hand:\n");
            const LogCheck last =
                checkLog(logger::LogRecorder::finishedName(recordingPath, clock.now().time()), logStarted, stopAt);
            printLog(last);
            checks.push_back(last);
        }

        std::vector<double> busy;
        for (const Rollover& roll : rollovers)
            busy.push_back(roll.busy);
        std::sort(busy.begin(), busy.end());
        int overruns = 0;
        for (const std::string& line : debugLines.lines())
            overruns += line.find("Audio input overrun") != std::string::npos;
        const bool lengthsRight =
            !checks.empty() && std::all_of(checks.begin(), checks.end(), [](const LogCheck& c) { return c.ok(); });

        if (!busy.empty()) {
            const double median = busy[busy.size() / 2];
            std::printf("\nbusy time: median %.3f s, best %.3f s, worst %.3f s over %zu rollovers (target: under 0.1 s, %s)\n",
                        median, busy.front(), busy.back(), busy.size(), median < 0.1 ? "met" : "NOT met");
        }
        std::printf("audio lost: %s (%d \"Audio input overrun\" lines; log lengths %s)\n",
                    overruns == 0 && lengthsRight ? "none" : "YES", overruns,
                    lengthsRight ? "all within one buffer" : "NOT all within one buffer");
        if (!debugLines.lines().empty()) {
            std::printf("debug channel:\n");
            for (const std::string& line : debugLines.lines())
                std::printf("    %s%s", line.c_str(), !line.empty() && line.back() == '\n' ? "" : "\n");
        }
        if (!boxes.empty())
            std::printf("message boxes shown: %zu (first: %s)\n", boxes.size(), qPrintable(boxes.front().title));
        ok = ok && overruns == 0 && lengthsRight && boxes.empty();
    }
    ui::setMessageBoxPresenter(previousPresenter);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string base = argc > 1 ? argv[1] : "/tmp";
    const int logCount = argc > 2 ? std::atoi(argv[2]) : 100000;
    if (logCount < kRollovers + 1) {
        std::fprintf(stderr, "usage: rollover_bench [FOLDER [LOGS]]   (LOGS at least %d)\n", kRollovers + 1);
        return 2;
    }
    if (!std::getenv("PULSE_SERVER"))
        std::fprintf(stderr, "note: PULSE_SERVER is not set; recording whatever the default ALSA device is\n");
    std::string problem;
    const testsupport::TempFolder folder("rollover-bench", base, problem);
    if (folder.path().empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    const std::filesystem::path root = folder.path();
    const std::filesystem::path c = root / "C";
    std::filesystem::create_directories(c / "Veldoran Log Data");

    int status = 1;
    {
        QApplication app(argc, argv);
        std::printf("creating %d finished logs in %s ...\n", logCount, c.c_str());
        std::vector<std::string> logs = createLogs(c / "Veldoran Log Data", logCount);
        if (logs.empty())
            std::perror("creating the logs");
        else if (registerControl(root / "data"))
            status = runBenchmark(c, std::move(logs)) ? 0 : 1;
    }
    return status;
}
