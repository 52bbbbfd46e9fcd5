// Playing logs through ALSA's "default" device to the sound server, in real
// time: the position, the end, stops and restarts, and the bytes the device
// got (read back from the tap that the test setup puts over the device).
// Timings are checked with wide margins; exact milliseconds never are.

#include "library/MciPlayer.h"
#include "platform/debug/DebugOutput.h"
#include "tests/player/PlayerTestSetup.h"
#include "tests/player/PlayerTestTools.h"
#include "tests/player/TestWavFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>

namespace {

using library::MciPlayer;
using player_test::DoneRecord;
using player_test::Encoding;
using player_test::runFor;
using player_test::TestWav;
using player_test::WavSpec;

class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_SOUND_SERVER(); }

    // The result carries both the path to load and the bytes the device should get, which the
    // tests compare with played().
    TestWav makeLog(const WavSpec& spec, const char* name = "log.wav")
    {
        return player_test::writeWav(dir_.filePath(name).toStdString(), spec);
    }

    // As the playback controller loads a log.
    void load(MciPlayer& player, const TestWav& wav)
    {
        // The close makes this usable on a player in any mode. The device type and file name have
        // to be set before "Open", which works from them.
        player.setFrom(0);
        player.command("close");
        player.setDeviceType("waveaudio");
        player.setFileName(QString::fromStdString(wav.path.string()));
        player.setNotify(1);
        player.setWait(false);
        player.command("Open");
        // A failed ASSERT returns from load() only; the calling test goes on with a player that is
        // not open.
        ASSERT_EQ(player.mode(), MciPlayer::Stopped);
    }

    // What the device got since it was last opened.
    static std::string played() { return player_test::readBytes(player_test::setup().tapFile); }

    // Deleted with its logs after the test body, when the test's local player is already gone.
    QTemporaryDir dir_;
};

TEST_F(PlaybackTest, aLogPlaysAtRealSpeedToItsEnd)
{
    const TestWav wav = makeLog({8000, 1, Encoding::U8, 3.0});
    MciPlayer player;
    load(player, wav);
    // Created just before the play, so that the event times count from about its start.
    DoneRecord record(player);
    player.command("play");
    EXPECT_EQ(player.mode(), MciPlayer::Playing);

    runFor(700);
    const int first = player.position();
    const qint64 firstAt = record.elapsed();
    runFor(1000);
    const int second = player.position();
    // Comparing two differences takes the device's start-up delay out of the check: only the speed
    // between the two readings matters, within 300 ms.
    const qint64 moved = second - first;
    const qint64 took = record.elapsed() - firstAt;
    EXPECT_EQ(player.mode(), MciPlayer::Playing);
    EXPECT_GE(moved, took - 300) << first << " then " << second;
    EXPECT_LE(moved, took + 300) << first << " then " << second;

    ASSERT_TRUE(record.waitFor(MciPlayer::Successful, 6000));
    ASSERT_EQ(record.events().size(), 1u);
    EXPECT_GE(record.events()[0].atMs, 2500);
    EXPECT_LE(record.events()[0].atMs, 4500);
    EXPECT_EQ(player.mode(), MciPlayer::Stopped);
    // The mode has to be Stopped already when the event arrives, so that a listener can act on it
    // at once.
    EXPECT_EQ(record.events()[0].modeThen, MciPlayer::Stopped);
    // Exact, unlike the timings: at the end the position is the log's length, 3.0 s, however late
    // the event came.
    EXPECT_EQ(player.position(), 3000);
    EXPECT_EQ(played(), wav.deviceBytes);

    runFor(300);
    EXPECT_EQ(record.events().size(), 1u) << "a play ends once";
}

TEST_F(PlaybackTest, aStopKeepsThePositionAndThePlayFromThereGoesOn)
{
    const TestWav wav = makeLog({8000, 1, Encoding::U8, 3.0});
    MciPlayer player;
    load(player, wav);
    DoneRecord record(player);
    player.command("play");
    runFor(1200);
    player.command("stop");
    EXPECT_EQ(player.mode(), MciPlayer::Stopped);
    const int stoppedAt = player.position();
    EXPECT_GE(stoppedAt, 500);
    EXPECT_LE(stoppedAt, 1800);
    // Shows that the position no longer follows the clock, and gives the queued report of the stop
    // time to arrive before the codes are read.
    runFor(400);
    EXPECT_EQ(player.position(), stoppedAt);
    EXPECT_EQ(record.codes(), std::vector<int>{MciPlayer::Aborted});

    // As the controller does: the status events carried the position into From.
    player.setFrom(stoppedAt);
    record.restart();
    player.command("play");
    runFor(300);
    EXPECT_GE(player.position(), stoppedAt);
    ASSERT_TRUE(record.waitFor(MciPlayer::Successful, 6000));
    // A stop at 1200 ms leaves 1800 ms to play, so the end may come 1300 to 3300 ms after the
    // restart.
    const qint64 rest = 3000 - stoppedAt;
    EXPECT_GE(record.events().back().atMs, rest - 500);
    EXPECT_LE(record.events().back().atMs, rest + 1500);
    // A stop at 1200 ms gives frame 9600. The tap holds only what came since the device was last
    // opened, so the second play must have sent exactly the bytes from that frame on, none twice
    // and none skipped.
    const long long fromFrame = stoppedAt * 8000LL / 1000;
    EXPECT_EQ(played(), wav.deviceBytesFrom(fromFrame));
}

TEST_F(PlaybackTest, aPlayFromTwoSecondsOfThreeEndsAfterAboutOneSecond)
{
    const TestWav wav = makeLog({8000, 1, Encoding::U8, 3.0});
    MciPlayer player;
    load(player, wav);
    DoneRecord record(player);
    // Has to follow load(), which sets From back to 0.
    player.setFrom(2000);
    player.command("PLAY");
    // Read before any events run: the position starts at From at once, not with the first status
    // event.
    EXPECT_GE(player.position(), 2000);
    ASSERT_TRUE(record.waitFor(MciPlayer::Successful, 5000));
    EXPECT_GE(record.events()[0].atMs, 500);
    EXPECT_LE(record.events()[0].atMs, 2500);
    EXPECT_EQ(player.position(), 3000);
    EXPECT_EQ(played(), wav.deviceBytesFrom(16000));
}

// `name` becomes part of the test's name, where GoogleTest takes only letters, digits and
// underscores.
struct FormatCase {
    const char* name;
    WavSpec spec;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormatCase.
void PrintTo(const FormatCase& c, std::ostream* out)
{
    player_test::PrintTo(c.spec, out);
}

// PlaybackTest already derives from ::testing::Test. WithParamInterface adds just the parameter,
// where TestWithParam would bring in a second Test base.
class PlaybackFormatTest : public PlaybackTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(PlaybackFormatTest, playsToTheEndWithTheFileSamples)
{
    const TestWav wav = makeLog(GetParam().spec);
    MciPlayer player;
    load(player, wav);
    DoneRecord record(player);
    player.command("play");
    ASSERT_TRUE(record.waitFor(MciPlayer::Successful, 5000)) << "codes: " << ::testing::PrintToString(record.codes());
    EXPECT_GE(record.events()[0].atMs, 500);
    EXPECT_LE(record.events()[0].atMs, 2500);
    EXPECT_EQ(player.position(), player.length());
    const std::string got = played();
    // The sizes are compared first for a readable message. The contents go through EXPECT_TRUE,
    // because EXPECT_EQ would print both strings, 176400 bytes each for one second of 16-bit
    // stereo at 44100.
    EXPECT_EQ(got.size(), wav.deviceBytes.size());
    EXPECT_TRUE(got == wav.deviceBytes) << "the device got other samples than the file's";
}

INSTANTIATE_TEST_SUITE_P(Formats, PlaybackFormatTest,
                         ::testing::Values(FormatCase{"s16_44100_stereo", {44100, 2, Encoding::S16, 1.0}},
                                           FormatCase{"s16_22050_mono", {22050, 1, Encoding::S16, 1.0}},
                                           FormatCase{"s24_48000_stereo", {48000, 2, Encoding::S24, 1.0}},
                                           FormatCase{"u8_11025_stereo", {11025, 2, Encoding::U8, 1.0}}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST_F(PlaybackTest, aPlayWhilePlayingStartsAgainAtFromAndTheFirstIsSuperseded)
{
    const TestWav wav = makeLog({8000, 1, Encoding::U8, 2.0});
    MciPlayer player;
    load(player, wav);
    DoneRecord record(player);
    player.command("play");
    runFor(800);
    player.setFrom(0);
    record.restart();
    player.command("play");
    EXPECT_EQ(player.mode(), MciPlayer::Playing);
    // No events run between the command and this reading, so the second play must take over inside
    // command(). The first had been running for 800 ms.
    EXPECT_LT(player.position(), 300);
    ASSERT_TRUE(record.waitFor(MciPlayer::Successful, 5000));
    // The first play's report comes before the second's, and its code differs from the Aborted
    // that a stop or close gives.
    EXPECT_EQ(record.codes(), (std::vector<int>{MciPlayer::Superseded, MciPlayer::Successful}));
    // Had the first play simply gone on, its end would come about 1200 ms after the restart; a
    // full second play takes 2000.
    EXPECT_GE(record.events().back().atMs, 1500);
    EXPECT_EQ(played(), wav.deviceBytes);
}

TEST_F(PlaybackTest, closingWhilePlayingAbortsThePlayAndReleasesTheFile)
{
    const TestWav wav = makeLog({8000, 1, Encoding::U8, 3.0});
    MciPlayer player;
    load(player, wav);
    DoneRecord record(player);
    player.command("play");
    runFor(500);
    player.command("Close");
    EXPECT_EQ(player.mode(), MciPlayer::NotOpen);
    EXPECT_EQ(player.position(), 0);
    // The controller deletes logs right after closing the player.
    EXPECT_TRUE(std::filesystem::remove(wav.path));
    player.command("play");
    // Longer than the whole log, so a play that survived the close or started after it would have
    // reported its end by now.
    runFor(3500);
    EXPECT_EQ(player.mode(), MciPlayer::NotOpen);
    EXPECT_EQ(record.codes(), std::vector<int>{MciPlayer::Aborted});
}

TEST_F(PlaybackTest, aPlayFromPastTheEndEndsAtOnceAtTheEnd)
{
    const TestWav wav = makeLog({8000, 1, Encoding::U8, 1.0});
    MciPlayer player;
    load(player, wav);
    DoneRecord record(player);
    // Far beyond the 1000 ms of the log: the position ends at 1000, not at 90000, and the play
    // still counts as successful.
    player.setFrom(90'000);
    player.command("play");
    ASSERT_TRUE(record.waitFor(MciPlayer::Successful, 1500));
    EXPECT_EQ(player.position(), 1000);
    EXPECT_EQ(player.mode(), MciPlayer::Stopped);
}

TEST_F(PlaybackTest, aLogWithoutAudioEndsAtOnce)
{
    const TestWav wav = makeLog({8000, 1, Encoding::U8, 0.0});
    MciPlayer player;
    load(player, wav);
    DoneRecord record(player);
    player.command("play");
    // With no frames to play there is still a report, so a caller waiting for the end is not left
    // waiting.
    ASSERT_TRUE(record.waitFor(MciPlayer::Successful, 1500));
    EXPECT_EQ(player.position(), 0);
}

TEST_F(PlaybackTest, aDeviceThatCannotBeOpenedFailsThePlay)
{
    const TestWav wav = makeLog({8000, 1, Encoding::U8, 1.0});
    MciPlayer player;
    load(player, wav);
    DoneRecord record(player);
    debug::ScopedCapture debug;
    // The sound server is looked up at each open of the device.
    const std::string server = std::getenv("PULSE_SERVER");
    // Points to a socket that does not exist in the test's own folder; the last argument replaces
    // the present value.
    setenv("PULSE_SERVER", ("unix:" + dir_.filePath("no-server").toStdString()).c_str(), 1);
    player.command("play");
    // Kept in a variable so that the server's address is put back before the ASSERT. A failed
    // ASSERT leaves the test at once, and every later play in this process would then fail too.
    const bool failed = record.waitFor(MciPlayer::Failure, 3000);
    setenv("PULSE_SERVER", server.c_str(), 1);
    ASSERT_TRUE(failed) << "codes: " << ::testing::PrintToString(record.codes());
    // A failed play leaves the player open and stopped, not NotOpen as a failed open does.
    EXPECT_EQ(player.mode(), MciPlayer::Stopped);
    ASSERT_EQ(debug.lines().size(), 1u);
    EXPECT_NE(debug.lines()[0].find("failed"), std::string::npos) << debug.lines()[0];

    // The log stays loaded and plays once the device is there.
    player.command("play");
    EXPECT_TRUE(record.waitFor(MciPlayer::Successful, 4000));
}

TEST_F(PlaybackTest, aPlayerDestroyedWhilePlayingStopsCleanly)
{
    const TestWav wav = makeLog({8000, 1, Encoding::U8, 3.0});
    // On the heap so that it can be destroyed in the middle of the test, with the event loop still
    // to run.
    auto player = std::make_unique<MciPlayer>();
    load(*player, wav);
    player->command("play");
    runFor(400);
    player->command("stop");
    player->command("play"); // a superseded and an aborted report are still queued
    player.reset();
    // Runs the event loop once the player is gone, when anything still queued for it would be
    // delivered. The test checks no value: it passes if nothing crashes or hangs.
    runFor(300);
    SUCCEED();
}

} // namespace
