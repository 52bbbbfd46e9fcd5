// The playback panel in the main window: the newest log loaded at start-up,
// playing with the player on the private sound server, the slider, selected
// logs one after another, the list's click and its Delete key.

#include "tests/support/program/AppFixture.h"

#include "core/Formatting.h"
#include "library/MciPlayer.h"
#include "library/PlaybackController.h"
#include "library/PlaybackList.h"
#include "library/PlayPanel.h"
#include "logger/Availability.h"
#include "logger/RecordPanel.h"
#include "platform/drives/MappedDriveService.h"
#include "ui/MessageBox.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

#include <fstream>

namespace {

using library::MciPlayer;

class Playback : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        if (!haveSoundServer())
            GTEST_SKIP() << "no private sound server: run the tests through scripts/test.sh";
    }
    // Answers the confirmation; restores the failing presenter after.
    void answer(ui::MessageResult result)
    {
        previous_ = ui::setMessageBoxPresenter([this, result](const ui::MessageBoxRequest& r) {
            asked_.push_back(r);
            return result;
        });
    }
    // Presses Delete on the list; while the confirmation is open, runs
    // whileOpen, then answers Yes.
    void pressDeleteAndAnswerYesAfter(library::PlaybackList& list, const std::function<void()>& whileOpen)
    {
        previous_ = ui::setMessageBoxPresenter([this, whileOpen](const ui::MessageBoxRequest& r) {
            asked_.push_back(r);
            whileOpen();
            return ui::MessageResult::Yes;
        });
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(&list, &del);
    }
    void TearDown() override
    {
        if (previous_)
            ui::setMessageBoxPresenter(previous_);
    }
    static QString timeText(int h, int m, int s) { return core::formatLongTime(QTime(h, m, s)); }

    ui::MessageBoxPresenter previous_;
    std::vector<ui::MessageBoxRequest> asked_;
};

TEST_F(Playback, theNewestLogIsLoadedAtStartUpWithItsTimes)
{
    writeLog("960612100000  - 100001.wav", 1);
    writeLog("960612100200  - 100203.wav", 3);
    auto window = makeWindow();
    window->load();
    library::PlayPanel& panel = window->playPanel();
    EXPECT_EQ(window->player().mode(), MciPlayer::Stopped); // open, not playing
    EXPECT_EQ(panel.lblStart->text(), timeText(10, 2, 0));
    EXPECT_EQ(panel.lblEnd->text(), timeText(10, 2, 3));
    EXPECT_TRUE(panel.sldrPlayback->isEnabled());
    EXPECT_EQ(panel.sldrPlayback->maximum(), 3);
    EXPECT_EQ(panel.sldrPlayback->value(), 0);
    EXPECT_EQ(window->playbackList().currentRow(), 2);
    ASSERT_TRUE(runUntil([&] { return !panel.lblCurrent->text().isEmpty(); }, 2000));
    EXPECT_EQ(panel.lblCurrent->text(), timeText(10, 2, 0));
}

// A dot among the first twelve characters ends the base of the name early: the
// start reads as 0:00:00 and the end as the last six characters before the dot.
// The panel's times and the slider's range come from the same reading as the
// list's line.
TEST_F(Playback, thePanelReadsALogNameAsTheListDoes)
{
    writeLog("960612.00002  - 100002.wav", 2);
    auto window = makeWindow();
    window->load();
    library::PlayPanel& panel = window->playPanel();
    ASSERT_EQ(window->playbackList().count(), 2);
    EXPECT_EQ(window->playbackList().text(1), '\t' + timeText(0, 0, 0) + '-' + timeText(0, 6, 12));
    EXPECT_EQ(panel.lblStart->text(), timeText(0, 0, 0));
    EXPECT_EQ(panel.lblEnd->text(), timeText(0, 6, 12));
    EXPECT_EQ(panel.sldrPlayback->maximum(), 6 * 60 + 12);
    ASSERT_TRUE(runUntil([&] { return !panel.lblCurrent->text().isEmpty(); }, 2000));
    EXPECT_EQ(panel.lblCurrent->text(), timeText(0, 0, 0));
    window->playback().sliderMoved(72);
    EXPECT_EQ(panel.lblCurrent->text(), timeText(0, 1, 12));
}

TEST_F(Playback, aLogPlaysAtRealSpeedToItsEndAndStopKeepsThePosition)
{
    writeLog("960612100200  - 100204.wav", 4);
    auto window = makeWindow();
    window->load();
    MciPlayer& player = window->player();
    std::vector<int> codes;
    QObject::connect(&player, &MciPlayer::done, [&](int code) { codes.push_back(code); });

    window->playerCommand("play");
    EXPECT_EQ(player.mode(), MciPlayer::Playing);
    runFor(800); // past the sound server's start-up
    const int first = player.position();
    runFor(1000);
    EXPECT_NEAR(player.position() - first, 1000, 600); // real speed, within what a loaded machine allows
    window->playerCommand("stop"); // a remote stop keeps the position
    const int kept = player.position();
    runFor(400); // status events: From follows the position
    EXPECT_NEAR(player.from(), kept, 250);
    window->playerCommand("play");
    runFor(200);
    EXPECT_GE(player.position(), kept - 100);
    ASSERT_TRUE(runUntil([&] { return player.mode() == MciPlayer::Stopped; }, 6000));
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), MciPlayer::Successful);
}

TEST_F(Playback, aStopThenPlayGoesOnFromTheHeardPositionNotTheLastStatusEvent)
{
    writeLog("960612100200  - 100204.wav", 4);
    auto window = makeWindow();
    window->load();
    MciPlayer& player = window->player();
    for (int round = 0; round < 2; ++round) {
        window->playerCommand("play");
        runFor(700);
        window->playerCommand("stop");
        const int heard = player.position();
        runFor(50); // the stop's notification, well before the next status event
        EXPECT_EQ(player.from(), heard) << "round " << round;
    }
}

TEST_F(Playback, aSliderReleaseWhilePlayingContinuesFromThere)
{
    writeLog("960612100200  - 100205.wav", 5);
    auto window = makeWindow();
    window->load();
    MciPlayer& player = window->player();
    library::PlaybackController& controller = window->playback();
    QSlider& slider = *window->playPanel().sldrPlayback;
    window->playerCommand("play");
    runFor(300);
    controller.sliderPressed();
    slider.setValue(2);
    controller.sliderMoved(2);
    EXPECT_EQ(window->playPanel().lblCurrent->text(), timeText(10, 2, 2));
    controller.sliderReleased();
    EXPECT_EQ(player.mode(), MciPlayer::Playing);
    runFor(300);
    EXPECT_NEAR(player.position(), 2300, 300);
    EXPECT_EQ(player.updateInterval(), 200);
}

// A click on the slider's track is a press and a release at the clicked place:
// the handle jumps there and the player goes on from there, stopped or playing.
TEST_F(Playback, aClickOnTheSlidersTrackMovesThePlayThere)
{
    writeLog("960612100000  - 100100.wav", 60);
    auto window = makeWindow();
    window->load();
    window->show();
    runFor(50);
    MciPlayer& player = window->player();
    QSlider& slider = *window->playPanel().sldrPlayback;
    ASSERT_EQ(slider.maximum(), 60);
    auto clickAt = [&](double fraction) {
        const QPoint at(static_cast<int>(slider.width() * fraction), slider.height() / 2);
        const QPoint global = slider.mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&slider, &press);
        QCoreApplication::sendEvent(&slider, &release);
    };

    clickAt(0.75);
    const int stoppedAt = slider.value();
    EXPECT_NEAR(stoppedAt, 45, 3);
    EXPECT_EQ(player.from(), stoppedAt * 1000);
    EXPECT_EQ(player.updateInterval(), 200);
    runFor(400); // status events keep it there
    EXPECT_EQ(slider.value(), stoppedAt);
    EXPECT_EQ(window->playPanel().lblCurrent->text(), timeText(10, 0, stoppedAt));

    window->playerCommand("play");
    runFor(300);
    clickAt(0.25);
    const int playingAt = slider.value();
    EXPECT_NEAR(playingAt, 15, 3);
    EXPECT_EQ(player.mode(), MciPlayer::Playing);
    runFor(300);
    EXPECT_NEAR(player.position(), playingAt * 1000 + 300, 300);
    player.command("stop");
}

// The player raises its status event while closed too, so a log that fails
// to open shows its own start time, not where the previous log stood.
TEST_F(Playback, aLogThatFailsToOpenShowsItsStartAsTheCurrentTime)
{
    writeLog("960612100000  - 100010.wav", 10);
    std::ofstream(logFolder() + "/960612110000  - 110005.wav") << "this is not audio";
    auto window = makeWindow();
    window->load();
    library::PlayPanel& panel = window->playPanel();
    library::PlaybackList& list = window->playbackList();
    list.setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
    window->playback().listMouseUp();
    ASSERT_EQ(window->player().mode(), MciPlayer::Stopped);
    window->player().setFrom(5000);
    ASSERT_TRUE(runUntil([&] { return panel.lblCurrent->text() == timeText(10, 0, 5); }, 2000));

    list.setCurrentRow(2, QItemSelectionModel::ClearAndSelect);
    window->playback().listMouseUp();
    ASSERT_EQ(window->player().mode(), MciPlayer::NotOpen);
    EXPECT_EQ(panel.lblStart->text(), timeText(11, 0, 0));
    EXPECT_TRUE(runUntil([&] { return panel.lblCurrent->text() == timeText(11, 0, 0); }, 2000))
        << panel.lblCurrent->text().toStdString();
    EXPECT_EQ(panel.sldrPlayback->value(), 0);
}

// Where a play stopped 1.6 s into a log, the slider and the current time both
// stand at 2 s: one conversion from milliseconds to whole seconds for both.
TEST_F(Playback, theSliderAndTheCurrentTimeShowTheSameSecond)
{
    writeLog("960612100000  - 100010.wav", 10);
    auto window = makeWindow();
    window->load();
    library::PlayPanel& panel = window->playPanel();
    for (const int from : {1400, 1500, 1600, 9999}) {
        window->player().setFrom(from);
        window->playback().statusUpdate();
        const int second = (from + 500) / 1000;
        EXPECT_EQ(panel.sldrPlayback->value(), second) << from;
        EXPECT_EQ(panel.lblCurrent->text(), timeText(10, 0, second)) << from;
    }
}

// The player's own Pause or Stop, then Play, go on from where the play
// stopped, as a remote stop and play do; the buttons that move the position
// (or close) take the panel back to the start first.
TEST_F(Playback, thePlayersPauseOrStopThenPlayGoesOnFromThePosition)
{
    writeLog("960612100000  - 100010.wav", 10);
    auto window = makeWindow();
    window->load();
    MciPlayer& player = window->player();
    QSlider& slider = *window->playPanel().sldrPlayback;
    player.button(MciPlayer::PlayButton)->click();
    ASSERT_EQ(player.mode(), MciPlayer::Playing);
    int stoppedAt = 0;
    for (const MciPlayer::Button button : {MciPlayer::Pause, MciPlayer::StopButton}) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(runUntil([&] { return slider.value() >= 2 + stoppedAt / 1000; }, 6000));
        player.button(button)->click();
        ASSERT_NE(player.mode(), MciPlayer::Playing);
        stoppedAt = player.position();
        runFor(400); // status events while stopped
        EXPECT_NEAR(player.from(), stoppedAt, 250);
        EXPECT_GE(slider.value(), 2);
        player.button(MciPlayer::PlayButton)->click();
        ASSERT_EQ(player.mode(), MciPlayer::Playing);
        runFor(300);
        EXPECT_GE(player.position(), stoppedAt - 250) << "stopped at " << stoppedAt;
    }
    player.button(MciPlayer::Prev)->click(); // back to the start, playing on
    runFor(300);
    EXPECT_LT(player.position(), stoppedAt - 250);
    player.command("stop");
}

TEST_F(Playback, selectedLogsPlayOneAfterAnother)
{
    writeLog("960612100000  - 100001.wav", 1);
    writeLog("960612100100  - 100101.wav", 1);
    writeLog("960612100200  - 100201.wav", 1);
    auto window = makeWindow();
    window->load();
    library::PlaybackList& list = window->playbackList();
    ASSERT_EQ(list.count(), 4);
    for (int row = 1; row <= 3; ++row)
        list.setSelected(row, true);
    // Which line plays, as the player's status events see it, and how many ends.
    std::vector<QString> played;
    int ends = 0;
    MciPlayer& player = window->player();
    QObject::connect(&player, &MciPlayer::statusUpdate, [&] {
        if (player.mode() == MciPlayer::Playing && (played.empty() || played.back() != player.tag()))
            played.push_back(player.tag());
    });
    QObject::connect(&player, &MciPlayer::done, [&](int code) { ends += code == MciPlayer::Successful; });
    window->playback().LoadPlaybackLog(1);
    ASSERT_TRUE(runUntil([&] { return ends == 3; }, 8000));
    EXPECT_EQ(played, (std::vector<QString>{"1", "2", "3"}));
    runFor(100);
    EXPECT_FALSE(list.isSelected(1));
    EXPECT_FALSE(list.isSelected(2));
    EXPECT_TRUE(list.isSelected(3)); // the last line is selected again
}

TEST_F(Playback, aHiddenPanelLoadsLabelsButDoesNotOpenTheLog)
{
    writeLog("960612100200  - 100203.wav", 3);
    store_->saveSetting("Display", "Option", "0");
    auto window = makeWindow();
    window->load();
    // The start-up load ran before the panel moved out of sight.
    EXPECT_EQ(window->player().mode(), MciPlayer::Stopped);
    window->playback().LoadPlaybackLog(0);
    EXPECT_EQ(window->player().mode(), MciPlayer::NotOpen);
    EXPECT_EQ(window->playPanel().lblEnd->text(), timeText(10, 2, 3));
    EXPECT_EQ(window->playPanel().sldrPlayback->maximum(), 3);
    window->playerCommand("play");
    EXPECT_EQ(window->player().mode(), MciPlayer::NotOpen);
}

TEST_F(Playback, deletingTheLoadedLogWorksAndLoadsTheNewestLeft)
{
    writeLog("960612100000  - 100001.wav", 1);
    writeLog("960612100200  - 100203.wav", 3);
    auto window = makeWindow();
    window->load();
    answer(ui::MessageResult::Yes);
    window->playback().deleteSelectedLogs(); // the newest, loaded in the player
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].title, "Confirm Log Delete");
    EXPECT_EQ(asked_[0].text, "Are you sure you want to permanently delete the selected audio logs?");
    EXPECT_EQ(asked_[0].icon, ui::MessageIcon::Question);
    EXPECT_EQ(asked_[0].buttons, ui::MessageButtons::YesNo);
    EXPECT_EQ(logNames(), std::vector<std::string>{"960612100000  - 100001.wav"});
    EXPECT_EQ(window->playbackList().count(), 2);
    EXPECT_EQ(window->playPanel().lblEnd->text(), timeText(10, 0, 1));
    EXPECT_EQ(window->player().mode(), MciPlayer::Stopped);
}

// The Delete key deletes the logs that were selected when it was pressed,
// whatever happens to the list while "Confirm Log Delete" is open: a recording
// that stops meanwhile rebuilds the list and selects the log just finished,
// which must stay.
TEST_F(Playback, aStopWhileTheConfirmationIsOpenDeletesTheChosenLog)
{
    writeLog("000612100000  - 100001.wav", 1);
    writeLog("000612100200  - 100203.wav", 1);
    auto window = makeWindow();
    window->load();
    window->recordPanel().btnStart->click();
    ASSERT_TRUE(window->captureControl().recording());
    runFor(500);
    library::PlaybackList& list = window->playbackList();
    list.setCurrentRow(1, QItemSelectionModel::ClearAndSelect); // the oldest log
    pressDeleteAndAnswerYesAfter(list, [&] {
        window->stopRecord(); // as a STOPRECORD command or a trigger does
    });

    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_FALSE(window->captureControl().recording());
    // The new log's name begins with today's date, after the year 2000's.
    const std::vector<std::string> names = logNames();
    ASSERT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
    EXPECT_EQ(names[0], "000612100200  - 100203.wav");
    EXPECT_NE(names[1].substr(0, 6), "000612") << "the log that finished while the box was open stays";
    EXPECT_EQ(names[1].size(), 26u);
    EXPECT_EQ(list.count(), 4); // two days, two logs
}

// Chosen logs are known by their files: one that has gone while the box was
// open (and the list rebuilt without it) is skipped, and nothing in its place
// is deleted.
TEST_F(Playback, aChosenLogThatHasGoneMeanwhileIsSkipped)
{
    writeLog("960612100000  - 100001.wav", 1);
    writeLog("960612100200  - 100201.wav", 1);
    writeLog("960612100400  - 100401.wav", 1);
    auto window = makeWindow();
    window->load();
    library::PlaybackList& list = window->playbackList();
    list.setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
    list.setSelected(2, true);
    pressDeleteAndAnswerYesAfter(list, [&] {
        std::filesystem::remove(logFolder() + "/960612100000  - 100001.wav");
        if (list.RefreshPlaybackList()) // as an auto-delete does
            window->playback().LoadPlaybackLog(0);
    });

    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(logNames(), std::vector<std::string>{"960612100400  - 100401.wav"});
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(window->player().tag(), "1");
    EXPECT_EQ(window->state().deletingLogs, 0);
}

TEST_F(Playback, deletingLogsBringsTheRecordPanelsAvailableTimeUpToDate)
{
    writeLog("960612100000  - 100001.wav", 1);
    auto window = makeWindow();
    window->load();
    QLabel& timeLeft = *window->recordPanel().lblTimeLeft;
    timeLeft.setText(QStringLiteral("stale"));
    answer(ui::MessageResult::Yes);
    window->playback().deleteSelectedLogs();
    EXPECT_TRUE(logNames().empty());
    EXPECT_EQ(timeLeft.text(), logger::FormatTimeAvailable(window->state(), window->captureControl(), 0));
    EXPECT_EQ(window->state().deletingLogs, 0);
}

TEST_F(Playback, deletingEveryLogLeavesAnEmptyListAndTheLabels)
{
    writeLog("960612100000  - 100001.wav", 1);
    writeLog("960612100200  - 100203.wav", 3);
    auto window = makeWindow();
    window->load();
    window->playbackList().selectAll();
    answer(ui::MessageResult::Yes);
    window->playback().deleteSelectedLogs();
    EXPECT_TRUE(logNames().empty());
    EXPECT_EQ(window->playbackList().count(), 0);
    EXPECT_EQ(window->playPanel().lblStart->text(), timeText(10, 2, 0));
    EXPECT_EQ(window->player().mode(), MciPlayer::NotOpen);
}

TEST_F(Playback, answeringNoChangesNothingAndAHeadingClickClosesThePlayer)
{
    writeLog("960612100200  - 100203.wav", 3);
    auto window = makeWindow();
    window->load();
    answer(ui::MessageResult::No);
    window->playback().deleteSelectedLogs();
    EXPECT_EQ(logNames().size(), 1u);
    EXPECT_EQ(window->player().mode(), MciPlayer::Stopped);

    window->playbackList().setCurrentRow(0); // the day's heading
    window->playback().listMouseUp();
    EXPECT_EQ(window->player().mode(), MciPlayer::NotOpen);
    window->playerCommand("PLAY");
    EXPECT_EQ(window->player().mode(), MciPlayer::NotOpen);
    window->playbackList().setCurrentRow(1);
    window->playback().listMouseUp();
    EXPECT_EQ(window->player().mode(), MciPlayer::Stopped);
}

TEST_F(Playback, aClickOnALogLineLoadsItAndOnAHeadingClosesThePlayer)
{
    writeLog("960612100000  - 100001.wav", 1);
    writeLog("960612100200  - 100203.wav", 3);
    auto window = makeWindow();
    window->load();
    library::PlaybackList& list = window->playbackList();
    list.resize(300, 300);
    auto click = [&](int row) {
        const QPoint at = list.lineRect(row).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, list.viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, list.viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list.viewport(), &press);
        QCoreApplication::sendEvent(list.viewport(), &release);
        runFor(50);
    };
    click(1); // the older log
    EXPECT_EQ(window->player().tag(), "1");
    EXPECT_EQ(window->playPanel().lblEnd->text(), timeText(10, 0, 1));
    EXPECT_EQ(window->player().mode(), MciPlayer::Stopped);
    click(0); // the day's heading
    EXPECT_EQ(window->player().mode(), MciPlayer::NotOpen);
    EXPECT_EQ(window->playPanel().lblEnd->text(), timeText(10, 0, 1)); // the labels stay
}

TEST_F(Playback, theDeleteKeysOfTheListAskForConfirmation)
{
    writeLog("960612100200  - 100203.wav", 3);
    auto window = makeWindow();
    window->load();
    answer(ui::MessageResult::No);
    auto press = [&](int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(&window->playbackList(), &event);
    };
    press(Qt::Key_Delete, Qt::NoModifier);
    press(Qt::Key_Period, Qt::KeypadModifier); // the keypad's Del with Num Lock on
    press(Qt::Key_Comma, Qt::KeypadModifier);
    press(Qt::Key_Period, Qt::NoModifier);
    press(Qt::Key_Backspace, Qt::NoModifier);
    EXPECT_EQ(asked_.size(), 3u);
    EXPECT_EQ(logNames().size(), 1u);
}

// A path is the file system's bytes from the folder's listing to the player
// and the deletion: a drive folder or a log name that is not UTF-8 plays and
// deletes like any other.
TEST_F(Playback, logsWhoseFolderOrNameIsNotUtf8PlayAndDelete)
{
    struct Case {
        std::string driveFolder;
        std::string name;
    };
    const std::string root = dir_.path().toStdString();
    const std::vector<Case> cases = {
        {root + "/caf\xE9 \xFF", "960612100200  - 100203.wav"},
        {root + "/c", "960612100200  - 100203 \xE9t\xE9.wav"},
        {root + "/\xC3", "\xC3\x28 960612100200  - 100203.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.driveFolder + " " + c.name));
        const std::string logs = c.driveFolder + "/Veldoran Log Data";
        std::filesystem::create_directories(logs);
        writeLog("log.wav", 3);
        std::filesystem::rename(logFolder() + "/log.wav", logs + "/" + c.name);
        std::ofstream(path("config/Veldoran/drives.ini")) << "C=" << c.driveFolder << "\nC.Type=3\n";
        drives_ = std::make_unique<drives::MappedDriveService>(path("config/Veldoran/drives.ini"));

        auto window = makeWindow();
        window->load();
        ASSERT_EQ(window->playbackList().count(), 2);
        EXPECT_EQ(window->player().mode(), MciPlayer::Stopped) << "the log opens";
        EXPECT_EQ(window->player().length(), 3000);
        answer(ui::MessageResult::Yes);
        window->playback().deleteSelectedLogs();
        EXPECT_FALSE(std::filesystem::exists(logs + "/" + c.name)) << "the log is deleted";
        EXPECT_EQ(window->playbackList().count(), 0);
    }
}

TEST_F(Playback, logFilesThatAreNotAudioAreListedAndFailToOpen)
{
    writeLog("960612100000  - 100001.wav", 1);
    std::ofstream(logFolder() + "/960612110000  - 110005.wav") << "this is not audio";
    std::ofstream(logFolder() + "/960612120000  - 120005.wav") << "RIFF\x10\0\0\0WAVEfmt ";
    {
        std::ofstream truncated(logFolder() + "/960612130000  - 130005.wav", std::ios::binary);
        const auto whole = [&] {
            std::ifstream in(logFolder() + "/960612100000  - 100001.wav", std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }();
        truncated << whole.substr(0, 30);
    }
    auto window = makeWindow();
    window->load();
    library::PlaybackList& list = window->playbackList();
    ASSERT_EQ(list.count(), 5);
    for (int row = 2; row <= 4; ++row) {
        list.setCurrentRow(row);
        window->playback().listMouseUp();
        EXPECT_EQ(window->player().mode(), MciPlayer::NotOpen) << row;
        window->playerCommand("play");
        EXPECT_EQ(window->player().mode(), MciPlayer::NotOpen) << row;
    }
    list.setCurrentRow(1);
    window->playback().listMouseUp();
    EXPECT_EQ(window->player().mode(), MciPlayer::Stopped);
}

} // namespace
