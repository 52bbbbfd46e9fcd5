// Whether consecutive logs hold their input without a break: a counter signal
// (44100/16/2, every frame numbered) recorded across rollovers, counted frame
// by frame. Three commands, which bench/continuity.sh runs together:
//
//   continuity_bench signal FILE SECONDS   writes the counter as raw s16le
//                                          stereo: frame n holds n & 0xFFFF
//                                          left and n >> 16 right
//   continuity_bench record FOLDER         records with the real logger and the
//                                          real capture control from the default
//                                          ALSA device, rolling over 10 times,
//                                          and prints the logs in name order
//   continuity_bench check FILE...         reads the files in the order given
//                                          with libsndfile and prints, for each
//                                          boundary between two files, the
//                                          frames lost and repeated
//
// The recording runs in real time; only the clock the logger reads is a fake
// one, jumped past MaxTime (1 minute) after about a second of each log, so the
// rollovers come at once. Drives C: and D: are fresh folders under FOLDER: the
// fourth rollover finds C: short of space and moves to D:, the seventh finds
// both short and deletes the oldest log (an old one made on C: beforehand),
// which makes room on C: again.

#include "core/ProgramState.h"
#include "library/PlaybackList.h"
#include "logger/CaptureControl.h"
#include "logger/LoggerContext.h"
#include "logger/LogRecorder.h"
#include "logger/PlaybackHooks.h"
#include "platform/clock/testing/FakeClock.h"
#include "platform/debug/DebugOutput.h"
#include "platform/drives/testing/FakeDriveService.h"
#include "platform/settings/testing/MemorySettingsStore.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ServerRegistration.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QDateTime>

#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRollovers = 10;
constexpr int kToOtherDrive = 4;
constexpr int kWithAutoDelete = 7;
constexpr std::int16_t kReserveMb = 10;
constexpr std::uint64_t kFreeBelowReserve = 10'000'000; // under 10,500,000
constexpr std::uint64_t kFreeWithRoom = 50'000'000'000;
constexpr std::size_t kOldLogBytes = 600'000;           // makes the missing room
const char* const kOldLog = "210601000000  - 001500.wav";

int writeSignal(const char* path, double seconds)
{
    std::ofstream out(path, std::ios::binary);
    const auto frames = static_cast<std::uint32_t>(seconds * 44100);
    std::vector<std::int16_t> block;
    block.reserve(2 * 44100);
    for (std::uint32_t n = 0; n < frames && out; ++n) {
        block.push_back(static_cast<std::int16_t>(n & 0xFFFF));
        block.push_back(static_cast<std::int16_t>(n >> 16));
        if (block.size() == block.capacity() || n + 1 == frames) {
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(block.size() * sizeof(std::int16_t)));
            block.clear();
        }
    }
    if (!out) {
        std::perror(path);
        return 1;
    }
    return 0;
}

// The counter values of a file's frames; empty (and said) when it is not
// 44100/16/2.
std::vector<std::uint32_t> readCounter(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), sf_strerror(nullptr));
        return {};
    }
    std::vector<std::uint32_t> values;
    if (info.samplerate == 44100 && info.channels == 2) {
        std::vector<short> samples(static_cast<std::size_t>(info.frames) * 2);
        const sf_count_t got = sf_readf_short(file, samples.data(), info.frames);
        for (sf_count_t i = 0; i < got; ++i) {
            const auto lo = static_cast<std::uint16_t>(samples[static_cast<std::size_t>(2 * i)]);
            const auto hi = static_cast<std::uint16_t>(samples[static_cast<std::size_t>(2 * i + 1)]);
            values.push_back(static_cast<std::uint32_t>(lo) | static_cast<std::uint32_t>(hi) << 16);
        }
    } else {
        std::fprintf(stderr, "%s: not 44100 Hz stereo\n", path.c_str());
    }
    sf_close(file);
    return values;
}

int check(const std::vector<std::string>& files)
{
    long long totalLost = 0, totalRepeated = 0, inside = 0;
    int boundaries = 0;
    std::vector<std::uint32_t> previous;
    for (std::size_t k = 0; k < files.size(); ++k) {
        const std::vector<std::uint32_t> values = readCounter(files[k]);
        if (values.empty())
            return 1;
        // Breaks inside a file are not the rollover's; they are counted apart.
        for (std::size_t i = 1; i < values.size(); ++i)
            inside += values[i] != values[i - 1] + 1;
        if (!previous.empty()) {
            const long long step = static_cast<long long>(values.front()) - previous.back() - 1;
            const long long lost = std::max(step, 0LL), repeated = std::max(-step, 0LL);
            std::printf("    boundary %2d: %s -> %s: %lld frames lost, %lld repeated\n", ++boundaries,
                        fs::path(files[k - 1]).filename().c_str(), fs::path(files[k]).filename().c_str(), lost,
                        repeated);
            totalLost += lost;
            totalRepeated += repeated;
        }
        previous = values;
    }
    if (boundaries > 0)
        std::printf("    %d boundaries: %lld frames lost (%.2f per boundary, %.1f ms), %lld repeated;"
                    " %lld breaks inside the files\n",
                    boundaries, totalLost, double(totalLost) / boundaries, 1000.0 * totalLost / boundaries / 44100,
                    totalRepeated, inside);
    return totalLost == 0 && totalRepeated == 0 && inside == 0 ? 0 : 3;
}

class ListHooks : public logger::PlaybackHooks {
public:
    explicit ListHooks(library::PlaybackList& list) : list_(list) {}
    bool rescanLogList() override { return list_.RefreshPlaybackList(); }
    void loadSelectedLog(bool) override {} // there is no player here

private:
    library::PlaybackList& list_;
};

int record(const fs::path& folder)
{
    const fs::path c = folder / "C", d = folder / "D";
    fs::create_directories(c / "Veldoran Log Data");
    fs::create_directories(d / "Veldoran Log Data");
    std::ofstream(c / "Veldoran Log Data" / kOldLog, std::ios::binary) << std::string(kOldLogBytes, '\x55');
    const std::string problem = testsupport::registerServer(PELTAVOX_LIBRARY, folder / "data");
    if (!problem.empty()) {
        std::fprintf(stderr, "the capture control could not be registered: %s\n", problem.c_str());
        return 1;
    }

    drives::FakeDriveService drives;
    drives.setDrive('C', {c, drives::DriveFixed, drives::DiskSpace{kFreeWithRoom, 2 * kFreeWithRoom}});
    drives.setDrive('D', {d, drives::DriveFixed, drives::DiskSpace{kFreeWithRoom, 2 * kFreeWithRoom}});
    settings::MemorySettingsStore store;
    clk::FakeClock clock;
    clock.setNow(QDateTime(QDate(2024, 6, 1), QTime(9, 0, 0)));
    core::ProgramState state;
    state.goodDrives = {"C:", "D:"};
    state.reserve = kReserveMb;
    state.maxTime = 1;
    state.autoDelete = 1;
    state.currentBytesPerSecond = 44100 * 4;

    int boxes = 0;
    const auto previousPresenter = ui::setMessageBoxPresenter([&](const ui::MessageBoxRequest&) {
        ++boxes;
        return ui::MessageResult::Ok;
    });
    library::PlaybackList list(state, drives);
    ListHooks hooks(list);
    logger::CaptureControl control;
    if (!control.isCreated()) {
        std::fprintf(stderr, "no capture control: %s\n", control.why().c_str());
        return 1;
    }
    control.setSamplesPerSec(44100);
    control.setBitsPerSample(16);
    control.setChannels(2);

    const fs::path oldLog = c / "Veldoran Log Data" / kOldLog;
    logger::LoggerContext ctx{state, store, drives, clock, control, nullptr, &hooks, [&] {
        QCoreApplication::processEvents();
        // The fake drive does not see a deletion free its space.
        std::error_code error;
        if (!fs::exists(oldLog, error) && !error)
            drives.setFreeBytes('C', kFreeWithRoom);
    }};
    logger::LogRecorder recorder(ctx);
    debug::ScopedCapture debugLines;
    hooks.rescanLogList(); // as at start-up
    recorder.requestStart();
    bool ok = control.recording();
    for (int r = 1; r <= kRollovers && ok; ++r) {
        testsupport::runFor(1000);
        if (r == kToOtherDrive)
            drives.setFreeBytes('C', kFreeBelowReserve);
        if (r == kWithAutoDelete)
            drives.setFreeBytes('D', kFreeBelowReserve);
        clock.advance((state.maxTime * 60 + 1) * 1000LL);
        const std::string from = state.recordingDrive;
        recorder.elapsedTick();
        ok = control.recording();
        std::fprintf(stderr, "rollover %d: %s -> %s%s\n", r, from.c_str(), state.recordingDrive.c_str(),
                     fs::exists(oldLog) ? "" : (r == kWithAutoDelete ? ", oldest log deleted" : ""));
    }
    testsupport::runFor(1000);
    recorder.requestStop();
    testsupport::runFor(200);
    ui::setMessageBoxPresenter(previousPresenter);
    for (const std::string& line : debugLines.lines())
        std::fprintf(stderr, "debug: %s", line.c_str());
    if (!ok || boxes > 0 || fs::exists(oldLog)) {
        std::fprintf(stderr, "the rollovers did not all go as planned\n");
        return 1;
    }

    std::vector<fs::path> logs;
    for (const fs::path& drive : {c, d}) {
        for (const auto& entry : fs::directory_iterator(drive / "Veldoran Log Data"))
            logs.push_back(entry.path());
    }
    std::sort(logs.begin(), logs.end(), [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    for (const fs::path& log : logs)
        std::printf("%s\n", log.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "signal" && argc == 4)
        return writeSignal(argv[2], std::atof(argv[3]));
    if (command == "check" && argc > 3)
        return check(std::vector<std::string>(argv + 2, argv + argc));
    if (command == "record" && argc == 3) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        QApplication app(argc, argv);
        return record(argv[2]);
    }
    std::fprintf(stderr, "usage: continuity_bench signal FILE SECONDS | record FOLDER | check FILE FILE...\n");
    return 2;
}
