// The program on a real small file system, where what the drive reports is
// what it holds: a drive whose space other files took, a log that the player
// holds open while auto-delete wants its space, a drive that cannot be written.

#include "library/MciPlayer.h"
#include "logger/CaptureControl.h"
#include "logger/RecordPanel.h"
#include "platform/clock/Clock.h"
#include "platform/debug/DebugOutput.h"
#include "shell/MainWindow.h"
#include "tests/support/running/SmallDrive.h"
#include "ui/MessageBox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>


namespace {

using smalldrive::filesIn;
using smalldrive::freeBytes;
using smalldrive::writeFile;

// Fills the drive with a file that is no log until `free` bytes are left.
void fillUntil(const std::string& mount, std::uint64_t free)
{
    const std::uint64_t now = freeBytes(mount);
    ASSERT_GT(now, free);
    writeFile(mount + "/other files.bin", now - free);
}

// Answers every message box with OK and keeps it; the previous presenter
// comes back at the end.
class Boxes {
public:
    Boxes()
    {
        previous_ = ui::setMessageBoxPresenter([this](const ui::MessageBoxRequest& r) {
            titles.push_back(r.title.toStdString());
            return ui::MessageResult::Ok;
        });
    }
    ~Boxes() { ui::setMessageBoxPresenter(previous_); }
    std::vector<std::string> titles;

private:
    ui::MessageBoxPresenter previous_;
};

void runFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Other files took the drive: even with both logs deleted it would not have
// the reserve and half a megabyte free, so the start deletes nothing.
TEST(SmallDrive, aStartThatDeletingCannotHelpKeepsEveryLog)
{
    const auto mount = smalldrive::mountForThisTest({12});
    if (!mount)
        return;
    smalldrive::ProgramHome home(*mount);
    home.setLimits(10, true);
    const std::string logs = home.logFolder();
    std::filesystem::create_directories(logs);
    writeFile(logs + "/200101000000  - 000100.wav", 600'000);
    writeFile(logs + "/200101000200  - 000300.wav", 600'000);
    fillUntil(*mount, 5'000'000);

    shell::MainWindow window({home.store(), home.drives(), clk::systemClock()},
                             std::make_unique<logger::CaptureControl>());
    window.load();
    Boxes boxes;
    window.recordPanel().btnStart->click();
    EXPECT_EQ(boxes.titles, std::vector<std::string>{"NO MORE SPACE"});
    EXPECT_FALSE(window.captureControl().recording());
    EXPECT_TRUE(window.recordPanel().btnStart->isEnabled());
    EXPECT_EQ(filesIn(logs), (std::vector<std::string>{"200101000000  - 000100.wav", "200101000200  - 000300.wav"}));
}

// One finished log, loaded in the player, is all there is to delete when the
// next log needs room: the player lets it go first, its space comes back, and
// recording goes on.
TEST(SmallDrive, aRolloverReleasesTheLogThePlayerHoldsAndRecordingGoesOn)
{
    const auto mount = smalldrive::mountForThisTest({12, false, true});
    if (!mount)
        return;
    smalldrive::ProgramHome home(*mount);
    home.setLargestFormat(); // 176,400 bytes a second
    home.setLimits(10, true);
    std::filesystem::create_directories(home.logFolder());
    // Room for the first log; about 4 s later its drive is below the reserve,
    // and only deleting that log gives the next one room.
    fillUntil(*mount, 10'700'000);

    shell::MainWindow window({home.store(), home.drives(), clk::systemClock()},
                             std::make_unique<logger::CaptureControl>());
    window.load();
    Boxes boxes;
    window.recordPanel().btnStart->click();
    ASSERT_TRUE(window.captureControl().recording());
    const std::string first = window.captureControl().fileName();

    bool rolledOver = false;
    QElapsedTimer timer;
    timer.start();
    while (!rolledOver && boxes.titles.empty() && timer.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        rolledOver = window.captureControl().recording() && window.captureControl().fileName() != first;
    }
    std::string listing;
    for (const auto& name : filesIn(home.logFolder()))
        listing += "[" + name + "] ";
    SCOPED_TRACE("log folder: " + listing);
    EXPECT_TRUE(boxes.titles.empty()) << "\"" << (boxes.titles.empty() ? "" : boxes.titles[0]) << "\" was shown";
    EXPECT_TRUE(rolledOver) << "recording did not go on with the next log";
    EXPECT_FALSE(std::filesystem::exists(first)) << "the first log was never renamed";
    std::size_t finished = 0;
    for (const auto& name : filesIn(home.logFolder()))
        finished += name.size() == 26;
    EXPECT_EQ(finished, 0u) << "the finished first log is deleted to give the next one room";
    EXPECT_GE(freeBytes(*mount), 10'000'000u) << "its space came back";
    window.recordPanel().btnStop->click();
}

// A scheduler's start command while a log runs, with no room left for another
// log: the command changes nothing, and no box holds the running log.
TEST(SmallDrive, aStartCommandWhileALogRunsShowsNoBoxAndTheLogRunsOn)
{
    const auto mount = smalldrive::mountForThisTest({12, false, true});
    if (!mount)
        return;
    smalldrive::ProgramHome home(*mount);
    home.setLimits(10, false);
    std::filesystem::create_directories(home.logFolder());

    shell::MainWindow window({home.store(), home.drives(), clk::systemClock()},
                             std::make_unique<logger::CaptureControl>());
    window.load();
    Boxes boxes;
    logger::RecordPanel& panel = window.recordPanel();
    panel.btnStart->click();
    ASSERT_TRUE(window.captureControl().recording());
    const std::string log = window.captureControl().fileName();
    fillUntil(*mount, 5'000'000); // no room for a next log
    window.startRecord();
    EXPECT_TRUE(boxes.titles.empty());
    runFor(1600);
    EXPECT_TRUE(window.captureControl().recording());
    EXPECT_EQ(window.captureControl().fileName(), log);
    EXPECT_TRUE(panel.btnStop->isEnabled());
    EXPECT_NE(panel.lblElapsed->text(), QStringLiteral("00:00:00")) << "its time runs";
    panel.btnStop->click();
    EXPECT_FALSE(window.captureControl().recording());
}

// A drive that cannot be written: the control starts but cannot create its
// file. No log runs, and the panel does not pretend one does.
TEST(SmallDrive, aStartOnADriveThatCannotBeWrittenShowsNoRecording)
{
    const auto mount = smalldrive::mountForThisTest({12, true, true});
    if (!mount)
        return;
    smalldrive::ProgramHome home(*mount);
    ASSERT_TRUE(std::filesystem::is_directory(home.logFolder()));

    shell::MainWindow window({home.store(), home.drives(), clk::systemClock()},
                             std::make_unique<logger::CaptureControl>());
    window.load();
    logger::RecordPanel& panel = window.recordPanel();
    const std::string idleElapsed = panel.lblElapsed->text().toStdString();
    debug::ScopedCapture debugLines;
    panel.btnStart->click();
    runFor(1200);
    EXPECT_FALSE(window.captureControl().recording());
    EXPECT_TRUE(panel.btnStart->isEnabled());
    EXPECT_FALSE(panel.btnStop->isEnabled());
    EXPECT_EQ(panel.lblElapsed->text().toStdString(), idleElapsed) << "no time runs";
    EXPECT_TRUE(filesIn(home.logFolder()).empty());
    // The control's line naming the file it could not make, the start's
    // reason, then the recording's stop: it is tried again later.
    const auto warnings = debugLines.warnings();
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0].rfind("The output file could not be opened: " + home.logFolder() + "/", 0), 0u)
        << warnings[0];
    EXPECT_NE(warnings[1].find("Unable to create file."), std::string::npos) << warnings[1];
    EXPECT_EQ(warnings[2].rfind("Recording stopped: ", 0), 0u) << warnings[2];
}

} // namespace
