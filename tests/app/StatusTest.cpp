// The program's status on a private session bus, served and wired as main()
// does, with the real capture control on the private sound server: the
// properties and their PropertiesChanged signals through a start, a rollover
// and a stop; the input's level on a silent input and on a tone played into a
// null sink and recorded from its monitor; InputOk on an input that stops
// delivering and starts again; veldoran-dde --status.

#include "tests/support/program/AppFixture.h"

#include "core/SettingsKeys.h"
#include "logger/StatusWatch.h"
#include "platform/clock/testing/FakeClock.h"
#include "platform/wavein/testing/FakeWaveInput.h"
#include "remote/bus/CommandBus.h"
#include "tests/support/bus/PrivateBus.h"
#include "tests/support/bus/StatusOnTheBus.h"

#include <QDBusMessage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <optional>

namespace {

class Status : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        if (!haveSoundServer())
            GTEST_SKIP() << "no private sound server: run the tests through scripts/test.sh";
        ASSERT_FALSE(bus.address().isEmpty()) << bus.error().toStdString();
        client = bus.connect();
    }

    void TearDown() override
    {
        service.reset();
        if (!alsaConfigBefore.empty())
            ::setenv("ALSA_CONFIG_PATH", alsaConfigBefore.c_str(), 1);
        else
            ::unsetenv("ALSA_CONFIG_PATH");
    }

    // The window's commands and status on the private bus, as main() serves them.
    void serve(shell::MainWindow& window)
    {
        service = std::make_unique<remote::CommandBus>(window);
        QObject::connect(&window.statusWatch(), &logger::StatusWatch::changed, service.get(),
                         &remote::CommandBus::publishStatus);
        ASSERT_TRUE(service->serve(bus.connect(), [] {}));
    }

    void execute(const QString& command)
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall("org.veldoran.VELDORAN", "/VELDORAN", "org.veldoran.Dde", "Execute");
        call << command;
        const QDBusMessage reply = callWhileServing(client, call);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << command.toStdString();
    }

    // The capture control's default device becomes the sound server's `source`.
    void captureFrom(const std::string& source)
    {
        if (const char* before = std::getenv("ALSA_CONFIG_PATH"))
            alsaConfigBefore = before;
        const std::string config = path("asound.conf");
        std::ofstream(config) << "pcm.!default { type pulse device \"" << source << "\" }\n"
                              << "ctl.!default { type pulse }\n";
        ::setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    }

    PrivateBus bus;
    QDBusConnection client{QString()};
    std::unique_ptr<remote::CommandBus> service;
    std::string alsaConfigBefore;
};

// A short command's standard output; nothing when it failed.
std::optional<QString> run(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

TEST_F(Status, followsAStartARolloverAndAStopOnTheBus)
{
    writeLog("960611100200  - 100203.wav", 3);
    clk::FakeClock clock;
    auto window = makeWindow(clock);
    window->load();
    window->state().maxTime = 1;
    serve(*window);
    StatusSignals seen(client);
    ASSERT_TRUE(seen.listening());
    ASSERT_TRUE(runUntil([&] { return statusProperties(client).value("LogCount") == 1u; }));

    QVariantMap idle = statusProperties(client);
    EXPECT_EQ(idle.value("Recording"), false);
    EXPECT_EQ(idle.value("CurrentLog"), "");
    EXPECT_EQ(idle.value("LogStarted"), 0);
    EXPECT_GT(idle.value("SecondsAvailable").toLongLong(), 0);

    const qlonglong started = clock.now().toSecsSinceEpoch();
    execute("STARTRECORD");
    ASSERT_TRUE(runUntil([&] { return seen.valuesOf("Recording").contains(true); }));
    const QString first = QString::fromStdString(logFolder()) + "/960612143005 .wav";
    QVariantMap recording = statusProperties(client);
    EXPECT_EQ(recording.value("Recording"), true);
    EXPECT_EQ(recording.value("CurrentLog"), first);
    EXPECT_TRUE(std::filesystem::exists(first.toStdString()));
    EXPECT_EQ(recording.value("RecordingDrive"), "C:");
    EXPECT_EQ(recording.value("LogStarted"), started);

    // What an operator's check prints, from the running program.
    const ChildRun printed = runWhileServing(VELDORAN_DDE, {"--status"}, bus.childEnvironment());
    ASSERT_TRUE(printed.finished);
    EXPECT_EQ(printed.exitCode, 0) << printed.err.toStdString();
    EXPECT_TRUE(printed.out.startsWith("Recording=true\nCurrentLog=" + first + "\nRecordingDrive=C:\nLogStarted=" +
                                       QString::number(started) + "\nSecondsAvailable="))
        << printed.out.toStdString();
    EXPECT_TRUE(printed.out.contains(QRegularExpression("\nInputOk=true\nAlarms=[a-z,-]*\n$")))
        << printed.out.toStdString();
    EXPECT_EQ(printed.out.count('\n'), 11);

    runFor(3000);
    clock.advance(61'000); // past MaxTime: the next tick rolls the log over
    const QString second = QString::fromStdString(logFolder()) + "/960612143106 .wav";
    ASSERT_TRUE(runUntil([&] { return seen.valuesOf("CurrentLog").contains(second); }));
    recording = statusProperties(client);
    EXPECT_EQ(recording.value("Recording"), true);
    EXPECT_EQ(recording.value("LogStarted"), started + 61);
    EXPECT_EQ(recording.value("LogCount"), 2u);

    // The silence goes on counting across the rollover: there is more of it
    // than the second log holds (8000 bytes a second after its 44-byte header).
    runFor(2500);
    const unsigned silentNow = statusProperties(client).value("SilentSeconds").toUInt();
    const double secondLogSeconds = (double(std::filesystem::file_size(second.toStdString())) - 44) / 8000;
    EXPECT_GT(silentNow, secondLogSeconds);
    execute("STOPRECORD");
    ASSERT_TRUE(runUntil([&] { return seen.valuesOf("Recording").contains(false); }));
    ASSERT_TRUE(runUntil([&] { return seen.valuesOf("LogCount").contains(3u); }));
    idle = statusProperties(client);
    EXPECT_EQ(idle.value("Recording"), false);
    EXPECT_EQ(idle.value("CurrentLog"), "");
    EXPECT_EQ(idle.value("RecordingDrive"), "");
    EXPECT_EQ(idle.value("LogStarted"), 0);
    EXPECT_EQ(idle.value("Peak"), -144.0);
    EXPECT_EQ(idle.value("SilentSeconds"), 0u);

    // The rollover never showed as a stop and a start; the silence (the
    // private server's input is silent) only grew until the stop.
    EXPECT_EQ(seen.valuesOf("Recording"), QVariantList({true, false}));
    EXPECT_EQ(seen.valuesOf("CurrentLog"), QVariantList({first, second, ""}));
    EXPECT_EQ(seen.valuesOf("LogStarted"), QVariantList({started, started + 61, 0}));
    const QVariantList silent = seen.valuesOf("SilentSeconds");
    ASSERT_GE(silent.size(), 4);
    for (qsizetype i = 1; i + 1 < silent.size(); ++i)
        EXPECT_GT(silent[i].toUInt(), silent[i - 1].toUInt());
    EXPECT_GE(silent[silent.size() - 2].toUInt(), 3u);
    EXPECT_EQ(silent.last(), 0u);

    // With the program gone, the check fails.
    service.reset();
    window.reset();
    const ChildRun none = runWhileServing(VELDORAN_DDE, {"--status"}, bus.childEnvironment());
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err, "veldoran-dde: no VELDORAN is running\n");
    EXPECT_EQ(none.out, QString());
}

TEST_F(Status, peakAndSilenceFollowTheRecordedInput)
{
    struct Case {
        const char* what;
        // A -20 dBFS sine (997 Hz, so that the samples of any rate reach its
        // top) into a null sink of the test's own, recorded from its monitor.
        bool tone;
        const char* samples; // the settings' list positions: 0 8000 Hz, 3 44100 Hz
        const char* bits;    // 0 8 bits, 1 16 bits
        const char* channels; // 0 mono, 1 stereo
        double tolerance;     // of the tone's peak: at -20 dBFS one step of 8 bits is 0.7 dB
    };
    const Case cases[] = {
        {"the silent input at 8000/8/1", false, "0", "0", "0", 0},
        {"a -20 dBFS tone at 44100/16/2", true, "3", "1", "1", 0.1},
        {"a -20 dBFS tone at 8000/8/1", true, "0", "0", "0", 0.7},
    };
    const std::string sink = "veldoran_status_" + std::to_string(::getpid());
    const QString module = run("pactl", {"load-module", "module-null-sink", QString::fromStdString("sink_name=" + sink),
                                         "rate=44100", "channels=2", "format=s16le"})
                               .value_or(QString());
    ASSERT_FALSE(module.isEmpty()) << "no null sink could be loaded";
    const std::string tone = path("tone.raw");
    ASSERT_TRUE(run("sox", {"-D", "-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed-integer", "-t", "raw",
                            QString::fromStdString(tone), "synth", "60", "sine", "997", "gain", "-20"}));
    QProcess player;
    player.start("pacat", {"--playback", QString::fromStdString("--device=" + sink), "--format=s16le", "--rate=44100",
                           "--channels=2", "--raw", QString::fromStdString(tone)});
    ASSERT_TRUE(player.waitForStarted(5000));
    runFor(1000); // the playback first: an idle monitor starts late

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        captureFrom(c.tone ? sink + ".monitor" : "veldoran_input");
        store_->saveSetting(core::keys::kRecordProperties, core::keys::kSamples, c.samples);
        store_->saveSetting(core::keys::kRecordProperties, core::keys::kBits, c.bits);
        store_->saveSetting(core::keys::kRecordProperties, core::keys::kChannels, c.channels);
        auto window = makeWindow();
        window->load();
        serve(*window);
        execute("STARTRECORD");
        runFor(3500);
        QVariantMap status = statusProperties(client);
        // The monitor of a sink may start late under load: a tone is given a
        // few seconds more to reach the log before its level is judged.
        for (int waited = 0; c.tone && status.value("Peak").toDouble() < -60.0 && waited < 8000; waited += 250) {
            runFor(250);
            status = statusProperties(client);
        }
        execute("STOPRECORD");
        EXPECT_EQ(status.value("Recording"), true);
        const double peak = status.value("Peak").toDouble();
        const unsigned silent = status.value("SilentSeconds").toUInt();
        if (c.tone) {
            EXPECT_NEAR(peak, -20.0, c.tolerance);
            EXPECT_EQ(silent, 0u);
        } else {
            EXPECT_EQ(peak, -144.0);
            EXPECT_GE(silent, 2u);
        }
        service.reset();
    }
    player.kill();
    player.waitForFinished(5000);
    run("pactl", {"unload-module", module});
}

TEST_F(Status, inputOkIsFalseWhileNoAudioReachesTheLogAndTrueWhenItComesAgain)
{
    // A sound card that delivers 0.1 s of the default format's silence every
    // 100 ms while its timer runs, and nothing at all while it does not.
    wavein::FakeWaveInput device;
    wavein::WaveInput* const previous = wavein::setWaveInputForTesting(&device);
    const auto restore = qScopeGuard([&] { wavein::setWaveInputForTesting(previous); });
    QTimer card;
    card.setInterval(100);
    QObject::connect(&card, &QTimer::timeout, [&] { device.deliver(std::string(800, '\x80')); });

    auto window = makeWindow();
    window->load();
    serve(*window);
    StatusSignals seen(client);
    ASSERT_TRUE(seen.listening());
    card.start();
    execute("STARTRECORD");
    ASSERT_TRUE(runUntil([&] { return seen.valuesOf("Recording").contains(true); }));
    const std::string log = window->captureControl().fileName();
    runFor(4000);
    EXPECT_EQ(statusProperties(client).value("InputOk"), true);
    EXPECT_EQ(seen.valuesOf("InputOk"), QVariantList()) << "never false while audio flows";

    card.stop();
    ASSERT_TRUE(runUntil([&] { return seen.valuesOf("InputOk") == QVariantList({false}); }, 10000));
    EXPECT_EQ(statusProperties(client).value("Recording"), true);
    const ChildRun printed = runWhileServing(VELDORAN_DDE, {"--status"}, bus.childEnvironment());
    EXPECT_EQ(printed.exitCode, 0) << printed.err.toStdString();
    EXPECT_TRUE(printed.out.contains(QRegularExpression("\nSilentSeconds=\\d+\nInputOk=false\nAlarms=[a-z,-]*\n$")))
        << printed.out.toStdString();

    card.start();
    ASSERT_TRUE(runUntil([&] { return seen.valuesOf("InputOk") == QVariantList({false, true}); }, 10000));
    EXPECT_EQ(window->captureControl().fileName(), log) << "the same log all along";
    execute("STOPRECORD");
    ASSERT_TRUE(runUntil([&] { return seen.valuesOf("Recording").contains(false); }));
    card.stop();
    EXPECT_EQ(statusProperties(client).value("InputOk"), true) << "idle";
    service.reset();
}

} // namespace
