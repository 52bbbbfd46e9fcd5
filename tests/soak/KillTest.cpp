// The real program killed with SIGKILL at random moments while it records
// (8000 Hz, 8 bits, mono from the private sound server, MaxTime 1), and
// started again with --record each time. After each start the log it was
// killed in is finished (logger/LogRecovery), or removed when it was killed
// before any audio reached it; at the end every log reads in
// libsndfile with its RIFF sizes matching its length, and the chain of logs,
// each one's start stamp and audio length against the next one's start, has
// no gap longer than the program was down.
//
// Most runs are killed within a few seconds of their log appearing; one run in
// VELDORAN_KILL_LONG_EVERY (15 by default) is killed between 59 and 62 s into
// its log, around its rollover. VELDORAN_KILLS sets the number of kills (30).
// The clock is the real one: the program is another process.

#include "logger/LogRecovery.h"
#include "platform/settings/IniSettingsStore.h"
#include "tests/soak/SoakRig.h"
#include "tests/support/ServerRegistration.h"
#include "tests/support/bus/PrivateBus.h"
#include "tests/support/bus/ProgramEnvironment.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>

namespace {

namespace fs = std::filesystem;

int fromEnvironment(const char* name, int otherwise)
{
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : otherwise;
}

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& e : fs::directory_iterator(folder, error))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> recordingNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const std::string& name : namesIn(folder))
        if (logger::isRecordingName(name))
            names.push_back(name);
    return names;
}

// Milliseconds since the epoch of a name's start stamp, in local time.
std::int64_t stampMs(const std::string& name)
{
    return QDateTime::fromString(QString::fromStdString("20" + name.substr(0, 12)), QStringLiteral("yyyyMMddHHmmss"))
        .toMSecsSinceEpoch();
}

struct Kill {
    std::string cut;   // the recording name it was killed in ("": between two logs)
    std::int64_t at;   // when, ms since the epoch
};

class KilledProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "no private sound server: run the tests through scripts/test.sh";
        ASSERT_TRUE(root_.isValid());
        const fs::path root = root_.path().toStdString();
        ASSERT_EQ(testsupport::registerServer(PELTAVOX_LIBRARY, root / "data"), "");
        fs::create_directories(logFolder());
        mapDriveC(root, root / "c");
        settings::IniSettingsStore store((root / "config/Veldoran/Veldoran.ini").string());
        store.saveSetting("RecordProperties", "Samples", "0");
        store.saveSetting("RecordProperties", "Bits", "0");
        store.saveSetting("RecordProperties", "Channels", "0");
        store.saveSetting("Limits", "MaxTime", "1");
        store.saveSetting("Limits", "Reserve", "10");
        store.saveSetting("Limits", "AutoDelete", "1");
    }

    fs::path logFolder() const { return fs::path(root_.path().toStdString()) / "c/Veldoran Log Data"; }

    // Starts the program, with --record or without, and waits until it
    // records (a recording name that was not there before) or, without, until
    // no recording name is left. The recording name; "" without --record.
    std::string startProgram(QProcess& program, const PrivateBus& bus, bool record)
    {
        const std::vector<std::string> before = recordingNames(logFolder());
        program.setProcessEnvironment(programEnvironment(bus, root_.path().toStdString()));
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(VELDORAN_PROGRAM, record ? QStringList{"--record"} : QStringList{});
        EXPECT_TRUE(program.waitForStarted());
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000 && program.state() == QProcess::Running) {
            const std::vector<std::string> now = recordingNames(logFolder());
            if (!record && now.empty())
                return "";
            for (const std::string& name : now)
                if (std::find(before.begin(), before.end(), name) == before.end())
                    return name;
            QThread::msleep(5);
        }
        ADD_FAILURE() << "the program did not " << (record ? "start recording" : "finish the cut log");
        return "";
    }

    static std::int64_t nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

    // Whether the log `cut` was finished, or removed (with its line on the
    // diagnostic channel) because no audio had reached it; a removed log is
    // taken out of `seen`, the logs the chain must hold.
    bool settled(const std::string& cut, std::set<std::string>& seen) const
    {
        if (cut.empty())
            return true;
        for (const std::string& name : namesIn(logFolder()))
            if (name.size() == 26 && name.compare(0, 13, cut, 0, 13) == 0)
                return true;
        std::ifstream in(fs::path(root_.path().toStdString()) / "debug.log", std::ios::binary);
        const std::string lines(std::istreambuf_iterator<char>(in), {});
        if (lines.find(cut + " is removed: ") == std::string::npos)
            return false;
        seen.erase(cut.substr(0, 12));
        return true;
    }

    void killNow(QProcess& program)
    {
        ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
        EXPECT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
    }

    QTemporaryDir root_;
};

TEST_F(KilledProgram, everyLogKilledAtRandomIsFinishedAtTheNextStartAndTheChainHasNoGapLongerThanTheProgramWasDown)
{
    const int kills = fromEnvironment("VELDORAN_KILLS", 30);
    const int longEvery = std::max(1, fromEnvironment("VELDORAN_KILL_LONG_EVERY", 15));
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << bus.error().toStdString();

    std::vector<Kill> done;
    std::set<std::string> seen; // the stamps of the logs seen recording
    for (int k = 1; k <= kills; ++k) {
        // A log removed at the next start (no audio had reached it) leaves its
        // stamp free: the next start comes in a later second, as a restart
        // that takes a second would, so that its log is told from the cut one.
        if (!done.empty() && !done.back().cut.empty())
            while (nowMs() < stampMs(done.back().cut) + 1100)
                QThread::msleep(5);
        QProcess program;
        const std::string recording = startProgram(program, bus, true);
        ASSERT_FALSE(recording.empty());
        const std::int64_t appeared = nowMs();
        // The log the last kill cut is finished, before this one began.
        if (!done.empty()) {
            EXPECT_TRUE(settled(done.back().cut, seen))
                << "the cut log " << done.back().cut << " was neither finished nor removed at the next start";
            EXPECT_EQ(recordingNames(logFolder()), std::vector<std::string>{recording});
        }
        const bool nearRollover = k % longEvery == 0;
        const int ms = nearRollover ? std::uniform_int_distribution<int>(59000, 62000)(random)
                                    : std::uniform_int_distribution<int>(200, 3000)(random);
        while (nowMs() - appeared < ms && program.state() == QProcess::Running)
            program.waitForFinished(10);
        ASSERT_EQ(program.state(), QProcess::Running) << "the program ended by itself";
        // After a rollover the log it is killed in is the next one; within
        // the rollover there may be none.
        const std::vector<std::string> now = recordingNames(logFolder());
        ASSERT_LE(now.size(), 1u);
        done.push_back({now.empty() ? "" : now[0], nowMs()});
        killNow(program);
        seen.insert(recording.substr(0, 12));
        if (!now.empty())
            seen.insert(now[0].substr(0, 12));
        std::printf("kill %d: %d ms into %s%s\n", k, ms, recording.c_str(),
                    now.empty() ? " (within its rollover)" : now[0] != recording ? " (after its rollover)" : "");
        std::fflush(stdout);
    }
    {
        // The last cut log is finished by a start that records nothing.
        QProcess program;
        startProgram(program, bus, false);
        killNow(program);
        EXPECT_TRUE(settled(done.back().cut, seen)) << "the last cut log " << done.back().cut;
    }

    // Every log whole, and the chain without gaps the kills do not explain.
    EXPECT_TRUE(recordingNames(logFolder()).empty());
    struct Log {
        std::string name;
        std::int64_t start;
        std::int64_t ms;
    };
    std::vector<Log> chain;
    for (const std::string& name : namesIn(logFolder())) {
        const soak::WavCheck wav = soak::checkWav(logFolder() / name);
        EXPECT_TRUE(wav.headerMatches()) << name << " is " << wav.fileBytes << " bytes, its RIFF size " << wav.riffSize
                                         << ", data " << wav.dataSize << " from " << wav.dataOffset;
        EXPECT_EQ(wav.sndfileFrames, static_cast<std::int64_t>(wav.dataSize)) << name;
        chain.push_back({name, stampMs(name), wav.sndfileFrames * 1000 / 8000});
    }
    // A rollover within a rollover's few milliseconds of the kill could add a
    // log not seen; none may be missing.
    EXPECT_GE(chain.size(), seen.size()) << "a log seen recording is gone";
    EXPECT_LE(chain.size(), seen.size() + 1);
    std::int64_t worstAtKill = INT64_MIN, itsDown = 0, worstAtRollover = INT64_MIN;
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        const Log& a = chain[i];
        const Log& b = chain[i + 1];
        // Stamps are whole seconds; a kill loses the audio not yet written
        // (a second's buffer at most).
        const std::int64_t gap = b.start - (a.start + a.ms);
        // The program was down from the kill that cut a (or that came within
        // the rollover after it) until b began.
        std::int64_t down = 0;
        for (const Kill& kill : done)
            if (kill.cut.compare(0, 12, a.name, 0, 12) == 0 ||
                (kill.cut.empty() && kill.at > a.start && kill.at < b.start + 1000))
                down = b.start + 1000 - kill.at;
        if (down && gap - down > worstAtKill - itsDown)
            worstAtKill = gap, itsDown = down;
        if (!down)
            worstAtRollover = std::max(worstAtRollover, gap);
        EXPECT_LE(gap, down + 2500) << a.name << " to " << b.name << (down ? ", the program was down for " +
                                                                              std::to_string(down) + " ms" : ", a rollover");
        EXPECT_GE(gap, -1500) << a.name << " overlaps " << b.name;
    }
    std::printf("%zu logs; the gap that the time down explains least: %lld ms with the program down %lld ms;"
                " the largest gap at a rollover: %s (whole-second stamps)\n",
                chain.size(), static_cast<long long>(worstAtKill), static_cast<long long>(itsDown),
                worstAtRollover == INT64_MIN ? "none" : (std::to_string(worstAtRollover) + " ms").c_str());
}

} // namespace
