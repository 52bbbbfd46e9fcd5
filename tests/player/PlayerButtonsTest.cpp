// The player's own button bar: which buttons the user can press in each mode,
// the button event, and what each button does.

#include "library/MciPlayer.h"
#include "tests/player/PlayerTestSetup.h"
#include "tests/player/PlayerTestTools.h"
#include "tests/player/TestWavFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QToolButton>

#include <string>

namespace {

using library::MciPlayer;
using player_test::DoneRecord;
using player_test::Encoding;
using player_test::runFor;

// SetUp names the file but does not open it, so each test starts with a closed player. Only the
// tests that play ask for the sound server.
class PlayerButtonsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto wav = player_test::writeWav(dir_.filePath("log.wav").toStdString(), {8000, 1, Encoding::U8, 3.0});
        player_.setFileName(QString::fromStdString(wav.path.string()));
        // Stores the mode as it is while the signal is being sent, which is how a test can tell
        // whether the button has acted yet.
        QObject::connect(&player_, &MciPlayer::buttonClicked, [this](int button) {
            clicks_.push_back({button, player_.mode()});
        });
    }

    void press(MciPlayer::Button b)
    {
        // Qt ignores click() on a disabled button, so without this check a wrong state would show
        // only later, as a missing effect.
        ASSERT_TRUE(player_.button(b)->isEnabled()) << "button " << b;
        player_.button(b)->click();
    }

    // "E" for enabled and "-" for disabled, in button order.
    std::string enabledButtons() const
    {
        std::string states;
        // The place in the string is the button's enum value, so the expected strings depend on
        // the enum's order.
        for (int b = 0; b < MciPlayer::ButtonCount; ++b)
            states += player_.button(static_cast<MciPlayer::Button>(b))->isEnabled() ? 'E' : '-';
        return states;
    }

    struct Click {
        int button;
        int modeThen;
    };

    QTemporaryDir dir_;
    MciPlayer player_;
    std::vector<Click> clicks_;
};

TEST_F(PlayerButtonsTest, theButtonsThatCanActAreEnabledInEachMode)
{
    REQUIRE_SOUND_SERVER();
    //                              prev next play pause back step stop record eject
    const std::string closed  = "---------";
    // Stopped and paused look the same, so only mode() tells them apart. Pause and stop are
    // enabled only while playing, play only while not playing, and record in no mode.
    const std::string stopped = "EEE-EE--E";
    const std::string playing = "EE-EEEE-E";
    const std::string paused  = "EEE-EE--E";

    EXPECT_EQ(enabledButtons(), closed);
    player_.command("Open");
    EXPECT_EQ(enabledButtons(), stopped);
    player_.command("play");
    EXPECT_EQ(enabledButtons(), playing);
    press(MciPlayer::Pause);
    EXPECT_EQ(player_.mode(), MciPlayer::Paused);
    EXPECT_EQ(enabledButtons(), paused);
    player_.command("play");
    player_.command("stop");
    EXPECT_EQ(enabledButtons(), stopped);
    player_.command("close");
    EXPECT_EQ(enabledButtons(), closed);
}

TEST_F(PlayerButtonsTest, eachButtonReportsItselfBeforeItActs)
{
    player_.command("Open");
    press(MciPlayer::Next);
    press(MciPlayer::Prev);
    press(MciPlayer::Step);
    press(MciPlayer::Back);
    // Last, because it closes the player and a closed player has no enabled button to press.
    press(MciPlayer::Eject);
    ASSERT_EQ(clicks_.size(), 5u);
    const int expected[] = {MciPlayer::Next, MciPlayer::Prev, MciPlayer::Step, MciPlayer::Back, MciPlayer::Eject};
    for (std::size_t i = 0; i < clicks_.size(); ++i) {
        EXPECT_EQ(clicks_[i].button, expected[i]);
        // Eject is the press that proves the order: its event still sees Stopped, though the mode
        // is NotOpen afterwards.
        EXPECT_EQ(clicks_[i].modeThen, MciPlayer::Stopped) << "the event comes before the button's action";
    }
    EXPECT_EQ(player_.mode(), MciPlayer::NotOpen);
}

TEST_F(PlayerButtonsTest, thePositionButtonsMoveThePositionAndTheNextPlaysStart)
{
    player_.command("Open");
    struct Step {
        MciPlayer::Button button;
        int position;
    };
    // Step and Back move by 1000 ms and stay within the 3000 ms log: the fourth Step stays at
    // 3000, and Back at 0 stays at 0. Next goes to the end, Prev to the start.
    const Step steps[] = {
        {MciPlayer::Step, 1000}, {MciPlayer::Step, 2000}, {MciPlayer::Step, 3000}, {MciPlayer::Step, 3000},
        {MciPlayer::Back, 2000}, {MciPlayer::Prev, 0},    {MciPlayer::Back, 0},    {MciPlayer::Next, 3000},
        {MciPlayer::Prev, 0},
    };
    for (const Step& s : steps) {
        press(s.button);
        EXPECT_EQ(player_.position(), s.position) << "after button " << s.button;
        // From moves along with the position; otherwise the next play would start at the old
        // place.
        EXPECT_EQ(player_.from(), s.position) << "after button " << s.button;
        EXPECT_EQ(player_.mode(), MciPlayer::Stopped);
    }
}

TEST_F(PlayerButtonsTest, pausePlayAndStopActOnThePlay)
{
    REQUIRE_SOUND_SERVER();
    DoneRecord record(player_);
    player_.command("Open");
    press(MciPlayer::PlayButton);
    EXPECT_EQ(player_.mode(), MciPlayer::Playing);
    runFor(1000);
    press(MciPlayer::Pause);
    EXPECT_EQ(player_.mode(), MciPlayer::Paused);
    const int pausedAt = player_.position();
    EXPECT_GT(pausedAt, 300);
    runFor(300);
    EXPECT_EQ(player_.position(), pausedAt);
    // A pause ends the play as a stop does, with an Aborted report; playing on is a new play.
    EXPECT_EQ(record.codes(), std::vector<int>{MciPlayer::Aborted});

    // Play starts at From, so the test carries the paused position over itself.
    player_.setFrom(pausedAt);
    press(MciPlayer::PlayButton);
    EXPECT_EQ(player_.mode(), MciPlayer::Playing);
    runFor(300);
    EXPECT_GE(player_.position(), pausedAt);
    press(MciPlayer::StopButton);
    EXPECT_EQ(player_.mode(), MciPlayer::Stopped);
    // The report of the stop is queued and needs the event loop to arrive before the codes are
    // read.
    runFor(50);
    EXPECT_EQ(record.codes(), (std::vector<int>{MciPlayer::Aborted, MciPlayer::Aborted}));
}

TEST_F(PlayerButtonsTest, prevWhilePlayingPlaysOnFromTheStart)
{
    REQUIRE_SOUND_SERVER();
    DoneRecord record(player_);
    player_.command("Open");
    player_.command("play");
    runFor(1200);
    // Makes the check after the press meaningful: a position below 500 can then only come from a
    // jump back.
    ASSERT_GT(player_.position(), 500);
    press(MciPlayer::Prev);
    EXPECT_EQ(player_.mode(), MciPlayer::Playing);
    EXPECT_LT(player_.position(), 500);
    runFor(100);
    // Prev starts a new play in place of the old one, which is therefore superseded, not aborted.
    EXPECT_EQ(record.codes(), std::vector<int>{MciPlayer::Superseded});
    player_.command("stop");
}

} // namespace
