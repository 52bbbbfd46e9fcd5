// Logs cut off before they were finished. By kill -9 of the running program:
// the real `veldoran` records from the private sound server at its default
// format until it is killed, and the next start, the whole program in this
// process, lists the cut log with its start and end, plays it, and has made its
// header match its size, or, when the kill came before any audio reached the
// log, has removed it; a start after that changes nothing. By the Exit
// command: the next start gives the log its finished name and nothing else.

#include "tests/support/program/AppFixture.h"

#include "library/LogTextMaker.h"
#include "library/MciPlayer.h"
#include "library/PlaybackList.h"
#include "logger/LogRecovery.h"
#include "platform/debug/DebugOutput.h"
#include "tests/support/bus/PrivateBus.h"
#include "tests/support/bus/ProgramEnvironment.h"

#include <QDBusMessage>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <fstream>
#include <map>
#include <random>
#include <sndfile.h>

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t le32At(const std::string& bytes, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

int secondOfDay(const std::string& hhmmss)
{
    return std::stoi(hhmmss.substr(0, 2)) * 3600 + std::stoi(hhmmss.substr(2, 2)) * 60 + std::stoi(hhmmss.substr(4, 2));
}

class CutLogRecovery : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        if (!haveSoundServer())
            GTEST_SKIP() << "no private sound server: run the tests through scripts/test.sh";
    }

    std::map<std::string, std::string> logFiles() const
    {
        std::map<std::string, std::string> files;
        for (const std::string& name : logNames())
            files[name] = readAll(fs::path(logFolder()) / name);
        return files;
    }

    // Runs the program, has it record over the bus and kills it with SIGKILL
    // `afterMs` after its log appeared. The recording name it left, and the
    // wall-clock seconds of the day at the start request and at the kill.
    struct Cut {
        std::string name;
        QDateTime requested;
        QDateTime killed;
    };
    Cut recordAndKill(int afterMs)
    {
        Cut cut;
        PrivateBus bus;
        EXPECT_FALSE(bus.address().isEmpty()) << bus.error().toStdString();
        QProcess program;
        program.setProcessEnvironment(programEnvironment(bus, dir_.path().toStdString()));
        program.start(VELDORAN_PROGRAM, {});
        EXPECT_TRUE(program.waitForStarted());
        QDBusConnection client = bus.connect();
        QDBusMessage call =
            QDBusMessage::createMethodCall("org.veldoran.VELDORAN", "/VELDORAN", "org.veldoran.Dde", "Execute");
        call << QStringLiteral("STARTRECORD");
        // Until the program serves its commands, the call finds no one.
        QElapsedTimer waited;
        waited.start();
        bool asked = false;
        while (!asked && waited.elapsed() < 15000 && program.state() == QProcess::Running) {
            cut.requested = QDateTime::currentDateTime();
            asked = client.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
            if (!asked)
                program.waitForFinished(50);
        }
        EXPECT_TRUE(asked) << "the program took no command: " << program.readAllStandardError().toStdString();
        while (waited.elapsed() < 20000 && program.state() == QProcess::Running) {
            for (const std::string& name : logNames())
                if (logger::isRecordingName(name))
                    cut.name = name;
            if (!cut.name.empty())
                break;
            program.waitForFinished(10);
        }
        EXPECT_FALSE(cut.name.empty()) << "no log was started";
        QThread::msleep(static_cast<unsigned long>(afterMs));
        cut.killed = QDateTime::currentDateTime();
        ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
        EXPECT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
        return cut;
    }
};

TEST_F(CutLogRecovery, aLogCutByKillMinus9IsFinishedAtTheNextStartOrRemovedWithoutAudio)
{
    std::random_device seed;
    struct Case {
        const char* what;
        int afterMs;
        bool audio; // audio reached the log before the kill
    };
    const Case cases[] = {
        // A buffer goes to the file once it holds a second of audio.
        {"killed 500 ms into its log, before any audio reached it", 500, false},
        {"killed 3 to 7 s into its log", std::uniform_int_distribution<int>(3000, 7000)(seed), true},
    };
    for (const Case& c : cases) {
        const int afterMs = c.afterMs;
        SCOPED_TRACE(std::string(c.what) + ": " + std::to_string(afterMs) + " ms");
        for (const std::string& name : logNames())
            fs::remove(fs::path(logFolder()) / name);

        const Cut cut = recordAndKill(afterMs);
        ASSERT_FALSE(cut.name.empty());
        ASSERT_EQ(logNames(), std::vector<std::string>{cut.name});

        // The second start.
        if (!c.audio) {
            ASSERT_LE(fs::file_size(fs::path(logFolder()) / cut.name), 44u) << "audio reached the log";
            debug::ScopedCapture lines;
            auto window = makeWindow();
            window->load();
            EXPECT_EQ(logNames(), std::vector<std::string>());
            std::vector<std::string> removed;
            for (const std::string& line : lines.warnings())
                if (line.find(cut.name) != std::string::npos)
                    removed.push_back(line);
            ASSERT_EQ(removed.size(), 1u);
            EXPECT_NE(removed[0].find(cut.name + " is removed: "), std::string::npos) << removed[0];
            EXPECT_EQ(window->playbackList().count(), 0);
            EXPECT_TRUE(window->state().logCatalog.empty());
        }
        std::string finished;
        if (c.audio) {
            debug::ScopedCapture lines;
            auto window = makeWindow();
            window->load();
            const std::vector<std::string> names = logNames();
            ASSERT_EQ(names.size(), 1u);
            finished = names[0];
            ASSERT_EQ(finished.size(), 26u) << finished;
            EXPECT_EQ(finished.substr(0, 13), cut.name.substr(0, 13));
            int recovered = 0;
            for (const std::string& line : lines.lines())
                recovered += line.find(cut.name) != std::string::npos && line.find(finished) != std::string::npos;
            EXPECT_EQ(recovered, 1);

            // The header matches the file, and the audio is whole blocks of it.
            const std::string bytes = readAll(fs::path(logFolder()) / finished);
            ASSERT_GE(bytes.size(), 44u);
            EXPECT_EQ(le32At(bytes, 4), bytes.size() - 8);
            const std::uint32_t data = le32At(bytes, 40);
            EXPECT_EQ(44u + data + (data & 1), bytes.size());
            SF_INFO info{};
            SNDFILE* file = sf_open((logFolder() + "/" + finished).c_str(), SFM_READ, &info);
            ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
            sf_close(file);
            EXPECT_EQ(info.samplerate, 8000);
            EXPECT_EQ(info.channels, 1);
            EXPECT_EQ(info.frames, static_cast<sf_count_t>(data));

            // Its start is when it was asked for, its end the start plus its
            // audio, which cannot reach past the kill.
            const int start = secondOfDay(cut.name.substr(6, 6));
            const int end = secondOfDay(finished.substr(16, 6));
            const int length = static_cast<int>(info.frames / 8000);
            EXPECT_EQ(end, (start + length) % 86400);
            const int requested = cut.requested.time().msecsSinceStartOfDay() / 1000;
            EXPECT_LE((start - requested + 86400) % 86400, 3) << "started at " << start << ", asked at " << requested;
            const int killed = cut.killed.time().msecsSinceStartOfDay() / 1000;
            EXPECT_LE((end - start + 86400) % 86400, (killed - start + 86400) % 86400);
            // A buffer goes to the file once it holds a second of audio, so a
            // kill costs about that second (and the stream's start) at most.
            EXPECT_GE(static_cast<int>(info.frames * 1000 / 8000), afterMs - 1400)
                << "killed " << afterMs << " ms after the log appeared";

            // Listed under its day, loaded into the player, and it plays.
            library::PlaybackList& list = window->playbackList();
            library::LogTextMaker texts(false);
            ASSERT_EQ(list.count(), 2);
            EXPECT_EQ(list.text(0), texts.heading(finished));
            EXPECT_EQ(list.text(1), "\t" + texts.times(finished));
            ASSERT_EQ(window->state().logCatalog.size(), 1u);
            EXPECT_EQ(window->state().logCatalog[0].name, finished);
            EXPECT_EQ(window->player().mode(), library::MciPlayer::Stopped);
            EXPECT_EQ(window->player().length(), static_cast<int>(info.frames * 1000 / 8000));
            if (info.frames > 0) {
                window->playerCommand("play");
                EXPECT_EQ(window->player().mode(), library::MciPlayer::Playing);
            }
            window->playerCommand("CLOSE");
        }

        // A third start changes nothing.
        const auto before = logFiles();
        {
            debug::ScopedCapture lines;
            auto window = makeWindow();
            window->load();
            for (const std::string& line : lines.lines())
                EXPECT_EQ(line.find("RecoverCutLogs"), std::string::npos) << line;
            EXPECT_EQ(window->state().logCatalog.size(), c.audio ? 1u : 0u);
            window->playerCommand("CLOSE");
        }
        EXPECT_EQ(logFiles(), before);
    }
}

// Exit ends the program at once, the log finished by the control but under its
// recording name: the next start only renames it, its bytes as they are.
TEST_F(CutLogRecovery, aLogLeftByExitIsRenamedAtTheNextStartWithItsBytesAsTheyAre)
{
    std::string left;
    std::string bytes;
    {
        auto window = makeWindow();
        window->load();
        window->startRecord();
        // Exit once the log holds audio.
        ASSERT_TRUE(runUntil([&] {
            const auto names = logNames();
            left = names.size() == 1 ? names[0] : "";
            return !left.empty() && fs::file_size(fs::path(logFolder()) / left) > 44;
        }, 10000));
        window->exitNow();
        ASSERT_EQ(logNames(), std::vector<std::string>{left});
        ASSERT_TRUE(logger::isRecordingName(left));
        bytes = readAll(fs::path(logFolder()) / left);
    }
    const std::uint32_t frames = le32At(bytes, 40); // 8-bit mono: a frame is a byte

    auto window = makeWindow();
    window->load();
    const int start = secondOfDay(left.substr(6, 6));
    const QString stop = QTime(0, 0).addSecs(start + static_cast<int>(frames / 8000)).toString("HHmmss");
    const std::string finished = left.substr(0, 12) + "  - " + stop.toStdString() + ".wav";
    EXPECT_EQ(logNames(), std::vector<std::string>{finished});
    EXPECT_EQ(readAll(fs::path(logFolder()) / finished), bytes);
    ASSERT_EQ(window->state().logCatalog.size(), 1u);
    EXPECT_EQ(window->player().length(), static_cast<int>(frames * 1000ull / 8000));
    window->playerCommand("CLOSE");
}

} // namespace
