// The player's commands, open failures, status events and focus, on real files;
// nothing here needs the sound device except where a test asks for it.

#include "library/MciPlayer.h"
#include "platform/debug/DebugOutput.h"
#include "tests/player/PlayerTestSetup.h"
#include "tests/player/PlayerTestTools.h"
#include "tests/player/TestWavFiles.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

using library::MciPlayer;
using player_test::Encoding;

// Unlike the playback tests, these create a player in each test, since several look at one that
// was never opened.
class PlayerCommandsTest : public ::testing::Test {
protected:
    // Each call writes the same file name again, so a test with two calls closes the player before
    // the second.
    QString logPath(double seconds = 3.0)
    {
        const auto wav =
            player_test::writeWav(dir_.filePath("log.wav").toStdString(), {8000, 1, Encoding::U8, seconds});
        return QString::fromStdString(wav.path.string());
    }

    // As the playback controller loads a log.
    void load(MciPlayer& player, const QString& path)
    {
        // Does not check the resulting mode, because some tests load files that must fail to open.
        player.setFrom(0);
        player.command("close");
        player.setDeviceType("waveaudio");
        player.setFileName(path);
        player.setNotify(1);
        player.setWait(false);
        player.command("Open");
    }

    QTemporaryDir dir_;
};

TEST_F(PlayerCommandsTest, isCreatedClosedWithItsStatusEveryTwoHundredMilliseconds)
{
    MciPlayer player;
    EXPECT_EQ(player.objectName(), "MCI1");
    EXPECT_EQ(player.mode(), MciPlayer::NotOpen);
    EXPECT_EQ(player.updateInterval(), 200);
    EXPECT_EQ(player.deviceType(), "waveaudio");
    EXPECT_EQ(player.position(), 0);
}

TEST_F(PlayerCommandsTest, opensWithThePositionAtTheStartAndHoldsTheFileUntilClosed)
{
    MciPlayer player;
    const QString path = logPath();
    load(player, path);
    ASSERT_EQ(player.mode(), MciPlayer::Stopped);
    EXPECT_EQ(player.position(), 0);
    EXPECT_EQ(player.length(), 3000);

    // Held: a descriptor of this process refers to the file.
    const auto holders = [&path] {
        int count = 0;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            // Taking an error code keeps a descriptor that has vanished since the listing from
            // throwing; the empty path returned then matches nothing.
            std::error_code error;
            // The links hold resolved absolute paths, so the count works only if the log's path is
            // one too.
            if (std::filesystem::read_symlink(fd.path(), error) == path.toStdString())
                ++count;
        }
        return count;
    };
    // At least one, since how many descriptors the player uses does not matter; after the close it
    // must be none.
    EXPECT_GE(holders(), 1);
    player.command("close");
    EXPECT_EQ(player.mode(), MciPlayer::NotOpen);
    EXPECT_EQ(holders(), 0);
    EXPECT_EQ(player.position(), 0);
}

TEST_F(PlayerCommandsTest, commandsAreKnownInAnyCaseAndOthersAreIgnored)
{
    struct Case {
        const char* text;
        MciPlayer::Mode after; // from an open, stopped player
    };
    // Only the whole word counts, in any case: "clos" and "close " with a space do nothing.
    // "eject" is no command either, though the Eject button closes the player. "pause" changes
    // nothing because nothing is playing.
    const Case cases[] = {
        {"close", MciPlayer::NotOpen}, {"Close", MciPlayer::NotOpen}, {"CLOSE", MciPlayer::NotOpen},
        {"cLoSe", MciPlayer::NotOpen}, {"stop", MciPlayer::Stopped},  {"STOP", MciPlayer::Stopped},
        {"", MciPlayer::Stopped},      {"eject", MciPlayer::Stopped}, {"close ", MciPlayer::Stopped},
        {"clos", MciPlayer::Stopped},  {"record", MciPlayer::Stopped}, {"pause", MciPlayer::Stopped},
    };
    const QString path = logPath();
    for (const Case& c : cases) {
        // A new player for each case, so that one closed by an earlier case cannot affect the
        // next.
        MciPlayer player;
        player.setFileName(path);
        player.command("open");
        ASSERT_EQ(player.mode(), MciPlayer::Stopped);
        player.command(c.text);
        EXPECT_EQ(player.mode(), c.after) << '"' << c.text << '"';
    }
    // These start from a closed player, so a spelling that was not recognised would leave it
    // NotOpen.
    for (const char* open : {"Open", "open", "OPEN"}) {
        MciPlayer player;
        player.setFileName(path);
        player.command(open);
        EXPECT_EQ(player.mode(), MciPlayer::Stopped) << open;
    }
}

TEST_F(PlayerCommandsTest, aFileThatCannotBeReadLeavesThePlayerClosedWithADebugLine)
{
    const QString good = logPath();
    for (const auto& bad : player_test::writeUnreadableFiles(dir_.filePath("bad").toStdString())) {
        // Adds the kind of bad file to every failure message in this round of the loop.
        SCOPED_TRACE(bad.what);
        MciPlayer player;
        player_test::DoneRecord record(player);
        debug::ScopedCapture debug;
        load(player, QString::fromStdString(bad.path.string()));
        EXPECT_EQ(player.mode(), MciPlayer::NotOpen);
        // load() sends "close" as well as "Open", so exactly one line also means that closing a
        // closed player says nothing. The ASSERT guards the access to the first line below.
        ASSERT_EQ(debug.lines().size(), 1u);
        EXPECT_NE(debug.lines()[0].find(bad.path.string()), std::string::npos) << debug.lines()[0];
        for (int b = 0; b < MciPlayer::ButtonCount; ++b)
            EXPECT_FALSE(player.button(static_cast<MciPlayer::Button>(b))->isEnabled()) << "button " << b;

        player.command("play");
        player.command("stop");
        // Gives a report wrongly queued by the play or stop time to arrive before the record is
        // checked.
        player_test::runFor(50);
        EXPECT_EQ(player.mode(), MciPlayer::NotOpen);
        EXPECT_EQ(player.position(), 0);
        EXPECT_TRUE(record.events().empty());

        // Nothing is left behind that would keep the next log from opening.
        load(player, good);
        // The same player is used again, so this covers recovery after the failure and not just a
        // fresh start.
        EXPECT_EQ(player.mode(), MciPlayer::Stopped);
    }
}

TEST_F(PlayerCommandsTest, onlyWaveAudioOpens)
{
    MciPlayer player;
    debug::ScopedCapture debug;
    player.setDeviceType("cdaudio");
    player.setFileName(logPath());
    // The device type is judged here and not when it is set: the failed open is what writes the
    // debug line.
    player.command("Open");
    EXPECT_EQ(player.mode(), MciPlayer::NotOpen);
    EXPECT_EQ(debug.lines().size(), 1u);
    player.setDeviceType("WaveAudio");
    // The file name survives the failed open, so correcting the device type is enough.
    player.command("Open");
    EXPECT_EQ(player.mode(), MciPlayer::Stopped);
}

TEST_F(PlayerCommandsTest, aClosedPlayerDoesNothingOnPlayOrStop)
{
    MciPlayer player;
    player_test::DoneRecord record(player);
    player.setFileName(logPath());
    // Covers both kinds of closed player: one never opened, and below one that was opened and
    // closed again.
    player.command("play");
    EXPECT_EQ(player.mode(), MciPlayer::NotOpen);
    player.command("Open");
    player.command("close");
    player.command("play");
    player.command("stop");
    player_test::runFor(300);
    EXPECT_EQ(player.mode(), MciPlayer::NotOpen);
    EXPECT_TRUE(record.events().empty());
}

// The status event comes every interval whatever the mode, closed too: the
// panel shows the position of a log that failed to open from it.
TEST_F(PlayerCommandsTest, statusEventsComeEveryIntervalOpenOrClosed)
{
    MciPlayer player;
    int events = 0;
    QObject::connect(&player, &MciPlayer::statusUpdate, [&events] { ++events; });
    // Sets the counter back first, so events from earlier stages of the test are not counted.
    const auto countOverOneSecond = [&events] {
        events = 0;
        player_test::runFor(1000);
        return events;
    };
    const auto expectEveryInterval = [](int count, const char* when) {
        // An interval of 200 ms gives 5 events a second; 3 to 7 leaves room for a busy machine.
        EXPECT_GE(count, 3) << when;
        EXPECT_LE(count, 7) << when;
    };
    expectEveryInterval(countOverOneSecond(), "closed");

    load(player, logPath());
    expectEveryInterval(countOverOneSecond(), "open");

    // An interval of 0 turns the events off, and a later positive one has to start them again.
    player.setUpdateInterval(0);
    EXPECT_EQ(countOverOneSecond(), 0) << "interval 0";
    player.setUpdateInterval(200);
    expectEveryInterval(countOverOneSecond(), "interval 200 again");

    player.command("close");
    expectEveryInterval(countOverOneSecond(), "closed again");
    // The interval holds across close and open.
    player.setUpdateInterval(0);
    EXPECT_EQ(countOverOneSecond(), 0) << "closed with interval 0";
    load(player, logPath());
    // Opening must not start the events by itself when the interval is 0.
    EXPECT_EQ(countOverOneSecond(), 0) << "opened with interval 0";
}

TEST_F(PlayerCommandsTest, takesTheKeyboardFocus)
{
    QWidget window;
    // Both widgets belong to the window, which deletes them at the end of the test.
    auto* other = new QToolButton(&window);
    auto* player = new MciPlayer(&window);
    player->move(0, 40);
    window.show();
    window.activateWindow();
    other->setFocus();
    // The focus must first be seen on the other widget, or the player might have had it from the
    // start and SetFocus() would prove nothing. It waits because hasFocus() turns true only once
    // the window system has made the window active.
    ASSERT_TRUE(player_test::runUntil([other] { return other->hasFocus(); }, 2000));
    player->SetFocus();
    EXPECT_TRUE(player_test::runUntil([player] { return player->hasFocus(); }, 2000));
}

} // namespace
