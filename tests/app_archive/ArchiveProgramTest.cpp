// The real program keeps the archive index by itself, watched from outside as
// a tool reads it: the SQLite file in its data folder (XDG_DATA_HOME), opened
// for reading while the program runs, and clips cut through the Save Clip
// dialog's door (programClipSources) from what it recorded.
//   - a counter whose every frame's time is known, recorded across two
//     rollovers: one chain of logs exact to the frame, a clip across them
//     without a step, whose first frame is the one played at the time asked;
//     the index deleted while the program is stopped comes back from the logs;
//   - a corrupt index on a small drive: one warning, the file moved aside,
//     recording and auto-delete as before, each deletion an event with the
//     drive that had no room.

#include "archive/ArchiveIndex.h"
#include "archive/clip/ClipTime.h"
#include "logger/LogEventLines.h"
#include "shell/SaveClipDialog.h"
#include "tests/support/EventLoop.h"
#include "tests/support/running/ProgramTest.h"
#include "tests/support/running/RunningProgram.h"
#include "tests/support/running/SmallDrive.h"
#include "tests/support/running/NullSink.h"
#include "tests/support/running/TimedSignal.h"

#include <QLineEdit>
#include <QPushButton>

#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace {

namespace fs = std::filesystem;
using apptest::RunningProgram;
using archive::ArchiveIndex;

constexpr std::int64_t kMicros = 1'000'000;

class ArchiveProgram : public apptest::ProgramTest<> {
protected:
    fs::path home() const { return path(homeName_); }
    std::string database() const { return (home() / "data/veldoran/archive.db").string(); }

    std::vector<archive::IndexedLog> indexedLogs() const
    {
        ArchiveIndex index(database(), ArchiveIndex::Mode::Read);
        return index.presentLogs();
    }
    std::vector<archive::ArchiveEvent> events() const
    {
        ArchiveIndex index(database(), ArchiveIndex::Mode::Read);
        return index.eventsBetween(0, std::numeric_limits<std::int64_t>::max());
    }
    // The program records the monitor of the null sink the signal plays into.
    std::string homeName_ = "home";

    void recordTheSignal(RunningProgram& program, const apptest::NullSink& sink) const
    {
        const fs::path config = path("asound.conf");
        sink.writeCaptureConfig(config.string());
        program.environment().insert("ALSA_CONFIG_PATH", QString::fromStdString(config.string()));
    }
};

std::vector<std::string> finishedLogs(const RunningProgram& program)
{
    std::vector<std::string> finished;
    for (const std::string& name : program.logs())
        if (apptest::namedLength(name) >= 0)
            finished.push_back(name);
    return finished;
}

// Across two rollovers (MaxTime 1, about 150 s of recording) and a restart.
TEST_F(ArchiveProgram, logsAcrossRolloversAreOneChainTheirClipHasNoStepAndADeletedIndexComesBack)
{
    // The signal's writer can fall behind on a loaded machine: the sink then
    // plays silence and the frames' times are lost, so that run shows nothing
    // of the program. The recording is then made once more, in a home and on a
    // drive of its own; a second break fails the test.
    std::unique_ptr<apptest::NullSink> sink;
    std::unique_ptr<apptest::TimedSignal> signal;
    std::optional<apptest::TimedSignal::FrameZero> zero;
    std::unique_ptr<RunningProgram> running;
    for (int attempt = 1;; ++attempt) {
        homeName_ = "home" + std::to_string(attempt);
        running.reset();
        signal.reset();
        sink = std::make_unique<apptest::NullSink>();
        ASSERT_TRUE(sink->loaded());
        signal = std::make_unique<apptest::TimedSignal>(240, sink->name());
        zero = signal->waitForFrameZero();
        ASSERT_TRUE(zero) << signal->problem();
        running = std::make_unique<RunningProgram>(home(), path("c" + std::to_string(attempt)));
        RunningProgram& program = *running;
        recordTheSignal(program, *sink);
        program.writeSettings("[RecordProperties]\nSamples=3\nBits=1\nChannels=1\n[Limits]\nMaxTime=1\n");
        ASSERT_EQ(program.start(), "");
        ASSERT_TRUE(program.waitUntil(
            [&] { return finishedLogs(program).size() >= 2 && program.recordingLogs().size() == 1; }, 150000))
            << program.debugText();
        program.pause(20000);
        ASSERT_TRUE(program.terminate());
        if (!signal->broken())
            break;
        ASSERT_LT(attempt, 2) << "the signal broke off twice: its frames' times are not known";
        std::printf("the signal broke off (its writer fell behind): recording again\n");
        std::fflush(stdout);
    }
    RunningProgram& program = *running;

    const std::vector<archive::IndexedLog> logs = indexedLogs();
    ASSERT_EQ(logs.size(), 3u) << program.debugText();
    const archive::LogEnding endings[] = {archive::LogEnding::Rollover, archive::LogEnding::Rollover,
                                          archive::LogEnding::Exit};
    for (std::size_t i = 0; i < logs.size(); ++i) {
        SCOPED_TRACE(logs[i].name);
        EXPECT_EQ(logs[i].ending, endings[i]);
        EXPECT_EQ(logs[i].precision, archive::TimePrecision::Device);
        EXPECT_EQ(logs[i].samplesPerSec, 44100);
        EXPECT_NE(logs[i].chain, 0);
        EXPECT_EQ(logs[i].chain, logs[0].chain) << "a rollover broke the chain";
        const auto frames = logger::framesInLog(logs[i].nativePath);
        ASSERT_TRUE(frames);
        EXPECT_EQ(logs[i].frames, static_cast<std::int64_t>(*frames));
        if (i > 0) {
            EXPECT_EQ(logs[i].chainFrame, logs[i - 1].chainFrame + logs[i - 1].frames) << "frames lost or repeated";
        }
    }
    int started = 0, finished = 0;
    for (const archive::ArchiveEvent& event : events()) {
        started += event.kind == "log-started";
        finished += event.kind == "log-finished";
    }
    EXPECT_EQ(started, 3);
    EXPECT_EQ(finished, 3);

    // From the middle of the first log to the middle of the third, as the
    // dialog reads its fields (to the millisecond).
    const auto middle = [](const archive::IndexedLog& log) {
        return (log.firstFrameUs + log.frames * kMicros / log.samplesPerSec / 2) / 1000 * 1000;
    };
    const std::int64_t fromUs = middle(logs[0]), toUs = middle(logs[2]);
    shell::SaveClipDialog dialog(
        shell::programClipSources((home() / "config/Veldoran/Veldoran.ini").string(),
                                  (home() / "config/Veldoran/drives.ini").string(), database()),
        fromUs, toUs);
    dialog.txtFile->setText(QString::fromStdString(path("clip.wav").string()));
    bool done = false, saved = false;
    QString result;
    QObject::connect(&dialog, &shell::SaveClipDialog::clipFinished, [&](bool ok, const QString& text) {
        saved = ok;
        result = text;
        done = true;
    });
    dialog.cmdSave->click();
    ASSERT_TRUE(testsupport::runUntil([&] { return done; }, 60000));
    ASSERT_TRUE(saved) << result.toStdString();
    EXPECT_FALSE(result.contains(QStringLiteral("gap"))) << result.toStdString();

    SF_INFO info{};
    SNDFILE* clip = sf_open(path("clip.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(clip, nullptr);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames) * 2);
    ASSERT_EQ(info.channels, 2);
    sf_readf_short(clip, samples.data(), info.frames);
    sf_close(clip);
    EXPECT_NEAR(static_cast<double>(info.frames), static_cast<double>(toUs - fromUs) * 44100 / kMicros, 1.0);
    const std::uint32_t first = apptest::TimedSignal::counterOf(samples[0], samples[1]);
    std::int64_t steps = 0;
    for (std::int64_t n = 1; n < info.frames; ++n)
        steps += apptest::TimedSignal::counterOf(samples[2 * n], samples[2 * n + 1]) != first + n;
    EXPECT_EQ(steps, 0) << "the clip's counter does not run on frame by frame";
    // The first frame was played at the time asked.
    const std::int64_t playedUs = zero->unixMicros + static_cast<std::int64_t>(first) * kMicros / 44100;
    std::printf("first frame of the clip: %+.1f ms from the time asked (signal known to +-%.1f ms)\n",
                double(playedUs - fromUs) / 1000, double(zero->precisionMicros) / 1000);
    EXPECT_LT(std::llabs(playedUs - fromUs), 50'000 + zero->precisionMicros);

    // The index deleted while the program is stopped: every log comes back,
    // its time from its name, and its loudness later.
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(database() + suffix);
    ASSERT_EQ(program.start({}), "");
    const bool back = program.waitUntil(
        [&] {
            const auto now = indexedLogs();
            return now.size() == 3 &&
                   std::all_of(now.begin(), now.end(), [](const archive::IndexedLog& log) { return log.loudnessDone; });
        },
        60000);
    ASSERT_TRUE(back) << program.debugText();
    const std::vector<archive::IndexedLog> again = indexedLogs();
    ArchiveIndex index(database(), ArchiveIndex::Mode::Read);
    for (std::size_t i = 0; i < again.size(); ++i) {
        SCOPED_TRACE(again[i].name);
        EXPECT_EQ(again[i].name, logs[i].name);
        EXPECT_EQ(again[i].precision, archive::TimePrecision::Second);
        EXPECT_EQ(again[i].firstFrameUs, apptest::stampSeconds(again[i].name) * kMicros);
        EXPECT_EQ(again[i].frames, logs[i].frames);
        const auto minutes = index.minutes(again[i].id);
        EXPECT_FALSE(minutes.empty());
        // The counter runs through every 16-bit value in 1.5 s: a minute of
        // that much is at full scale (the last one of a log may be a few frames).
        for (const archive::MinuteLevels& minute : minutes)
            if (minute.frames >= 2 * 44100) {
                EXPECT_TRUE(minute.peakDbfs && *minute.peakDbfs > -1.0) << "minute " << minute.minute;
            }
    }
    EXPECT_TRUE(program.terminate());
}

// A corrupt index file on a small real drive that auto-delete keeps room on.
TEST_F(ArchiveProgram, aCorruptIndexIsMovedAsideOnceAndRingBufferDeletionsAreEventsWithTheirReason)
{
    const auto mount = smalldrive::mountForThisTest({.mebibytes = 12, .readOnly = false, .records = true});
    if (!mount)
        return; // the test ran inside its own mount namespace
    const std::string logs = *mount + "/Veldoran Log Data";
    fs::create_directories(logs);
    smalldrive::writeFile(logs + "/200101000000  - 000100.wav", 600'000);
    smalldrive::writeFile(logs + "/200101000200  - 000300.wav", 600'000);
    RunningProgram program(home(), *mount);
    fs::create_directories(fs::path(database()).parent_path());
    const std::string garbage(65536, '\xA5');
    std::ofstream(database(), std::ios::binary) << "not an index at all " << garbage;
    program.writeSettings(
        "[RecordProperties]\nSamples=3\nBits=1\nChannels=1\n[Limits]\nReserve=10\nAutoDelete=1\n");
    ASSERT_EQ(program.start(), "");
    // Two rollovers on space, each deleting one old log (about 7 and 11 s).
    ASSERT_TRUE(program.waitUntil(
        [&] {
            const auto names = smalldrive::filesIn(logs);
            return std::none_of(names.begin(), names.end(), [](const std::string& n) { return n.rfind("2001", 0) == 0; });
        },
        40000))
        << program.debugText();
    ASSERT_TRUE(program.waitUntil([&] { return program.status().value("LogCount").toUInt() >= 1; }, 10000));
    // A log rolls over on space every few seconds here: a look that a rollover
    // cuts into is taken again.
    EXPECT_TRUE(program.waitUntil([&] { return program.logGrows(2000); }, 20000)) << "recording does not go on";
    ASSERT_TRUE(program.terminate());

    EXPECT_EQ(program.debugLines("archive.db").size(), 1u) << program.debugText();
    std::vector<fs::path> asides;
    for (const auto& entry : fs::directory_iterator(fs::path(database()).parent_path()))
        if (entry.path().filename().string().rfind("archive.db.corrupt-", 0) == 0)
            asides.push_back(entry.path());
    ASSERT_EQ(asides.size(), 1u);
    std::ifstream aside(asides[0], std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "not an index at all " + garbage) << "the corrupt file was not kept as it was";

    std::vector<std::string> deleted;
    for (const archive::ArchiveEvent& event : events())
        if (event.kind == "deleted-by-ring-buffer") {
            deleted.push_back(fs::path(event.log).filename().string());
            EXPECT_EQ(event.detail, "no room on C: (reserve 10 MB)");
        }
    EXPECT_EQ(deleted, (std::vector<std::string>{"200101000000  - 000100.wav", "200101000200  - 000300.wav"}));
}

} // namespace
