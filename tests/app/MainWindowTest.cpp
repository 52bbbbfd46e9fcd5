// The program's main window end to end: the real capture control recording
// the default ALSA device through the private sound server, real files, the
// offscreen window and its buttons.

#include "library/PlaybackList.h"
#include "logger/CaptureControl.h"
#include "logger/RecordPanel.h"
#include "platform/automation/Creation.h"
#include "platform/clock/Clock.h"
#include "platform/drives/DriveService.h"
#include "platform/settings/SettingsStore.h"
#include "shell/MainWindow.h"
#include "tests/support/program/AppFixture.h"
#include "ui/UiUnits.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <fstream>
#include <sndfile.h>

namespace {

using MainWindowTest = AppFixture;

// The log folder is removed before load(), so finding the directory afterwards proves that load()
// created it. The checks follow load() directly, with no event loop run between, so drives,
// settings and panel must all be set up by the time it returns.
TEST_F(MainWindowTest, startUpWithAnEmptyStoreSelectsTheFirstDriveAndShowsTheDefaults)
{
    std::filesystem::remove_all(logFolder()); // the start-up makes it
    auto window = makeWindow();
    window->load();
    EXPECT_FALSE(window->isVisible()); // the splash shows it
    EXPECT_EQ(window->state().allDrives, (std::vector<std::string>{"C:"}));
    EXPECT_EQ(window->state().goodDrives, (std::vector<std::string>{"C:"}));
    // load() also writes to the store: the drive it found good is saved, not just held in the
    // window's state.
    EXPECT_EQ(store_->getSetting("GoodDrives", "Drive0"), "C:");
    EXPECT_TRUE(std::filesystem::is_directory(path("c/Veldoran Log Data")));
    // One drive gives two entries, and that drive's free space is read at index 1, not 0.
    ASSERT_EQ(window->state().driveSpaceTable.size(), 2u);
    EXPECT_GT(window->state().driveSpaceTable[1].freeBytes, 0);
    EXPECT_EQ(window->state().reserve, 10);
    EXPECT_EQ(window->state().maxTime, 60);
    EXPECT_EQ(window->state().displayOption, 2);
    logger::RecordPanel& panel = window->recordPanel();
    EXPECT_EQ(panel.lblBits->text(), "8 bits");
    EXPECT_EQ(panel.lblChannels->text(), "Mono");
    EXPECT_TRUE(panel.btnStart->isEnabled());
    EXPECT_FALSE(panel.btnStop->isEnabled());
    EXPECT_EQ(window->playbackList().count(), 0);
}

// A resize to 120 pixels wider and 60 lower, and then a minimize and restore, must both end at the
// size the window had when first shown. Each step is followed by a short run of the event loop, so
// that the window's events are handled before the size is read.
TEST_F(MainWindowTest, theWindowKeepsTheSizeOfItsDisplayOption)
{
    auto window = makeWindow();
    window->load();
    window->show();
    runFor(50);
    const QSize designed = window->size();
    window->resize(designed.width() + 120, designed.height() - 60);
    runFor(50);
    EXPECT_EQ(window->size(), designed);
    window->showMinimized();
    runFor(50);
    window->showNormal();
    runFor(50);
    EXPECT_EQ(window->size(), designed);
}

// The display option's sizes are of the whole window, frame included, also
// though the window gets its frame only when the splash shows it.
TEST_F(MainWindowTest, theShownWindowHasItsDesignedSizeFrameIncluded)
{
    for (const char* option : {"0", "2"}) {
        SCOPED_TRACE(option);
        // The option has to be in the store before load(), which applies it. Only the width
        // depends on it here: 4300 twips for "0", 8405 for "2". At 96 dpi a pixel is 15 twips, so
        // these are about 287 and 560 pixels.
        store_->saveSetting("Display", "Option", option);
        auto window = makeWindow();
        window->load();
        window->show();
        runFor(50);
        const double dpi = ui::screenDpi();
        const int width = ui::twipsToPixels(std::string(option) == "0" ? 4300 : 8405, dpi);
        // Without a frame both sizes would be equal, and the next check would pass even if the
        // frame had been left out of the calculation.
        ASSERT_NE(window->frameGeometry().size(), window->size()) << "the window has no frame to account for";
        EXPECT_EQ(window->frameGeometry().size(), QSize(width, ui::twipsToPixels(6790, dpi)));
    }
}

TEST_F(MainWindowTest, startRecordStopGivesAFinishedLogListedUnderItsDay)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no private sound server: run the tests through scripts/test.sh";
    auto window = makeWindow();
    window->load();
    logger::RecordPanel& panel = window->recordPanel();
    panel.btnStart->click();
    ASSERT_TRUE(window->captureControl().recording());
    EXPECT_FALSE(panel.btnStart->isEnabled());
    EXPECT_TRUE(panel.btnStop->isEnabled());
    EXPECT_FALSE(window->setupAction()->isEnabled());
    runFor(3000);
    panel.btnStop->click();
    EXPECT_FALSE(window->captureControl().recording());
    EXPECT_TRUE(panel.btnStart->isEnabled());

    const auto names = logNames();
    ASSERT_EQ(names.size(), 1u);
    // A finished name has 26 characters: twelve digits for the start, two spaces, a dash, a space,
    // six digits for the end, and ".wav".
    EXPECT_EQ(names[0].size(), 26u);
    SF_INFO info{};
    SNDFILE* file = sf_open((path("c/Veldoran Log Data") + "/" + names[0]).c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_close(file);
    EXPECT_EQ(info.samplerate, 8000);
    EXPECT_EQ(info.channels, 1);
    // 3 s at 8000 bytes a second, within one 20000-byte buffer.
    EXPECT_NEAR(static_cast<double>(info.frames), 24000.0, 20000.0 + 2000.0);

    library::PlaybackList& list = window->playbackList();
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.itemData(0), -10);
    EXPECT_TRUE(list.text(1).startsWith('\t'));
    EXPECT_EQ(list.itemData(1), 0);
    EXPECT_EQ(list.currentRow(), 1);
    EXPECT_TRUE(list.isSelected(1));
}

TEST_F(MainWindowTest, closingTheWindowWhileRecordingNamesTheLog)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no private sound server: run the tests through scripts/test.sh";
    auto window = makeWindow();
    window->load();
    window->recordPanel().btnStart->click();
    runFor(500);
    // The folder is listed straight after this call, so close() itself has to stop the recording
    // and rename the log.
    window->close();
    const auto names = logNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].size(), 26u);
}

TEST_F(MainWindowTest, exitWhileRecordingLeavesACompleteLogWithItsRecordingName)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no private sound server: run the tests through scripts/test.sh";
    auto window = makeWindow();
    window->load();
    window->recordPanel().btnStart->click();
    runFor(1000);
    // Unlike close(), this keeps the recording name, but the header must still be completed before
    // it returns.
    window->exitNow();
    const auto names = logNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].size(), 17u); // not renamed, so never listed
    SF_INFO info{};
    SNDFILE* file = sf_open((path("c/Veldoran Log Data") + "/" + names[0]).c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    sf_close(file);
    const auto bytes = std::filesystem::file_size(path("c/Veldoran Log Data") + "/" + names[0]);
    const auto audio = static_cast<std::uintmax_t>(info.frames); // 8-bit mono: a frame is a byte
    // RIFF chunks are padded to an even length: 8001 bytes of audio after the 44-byte header would
    // make a file of 8046 bytes.
    EXPECT_EQ(44 + audio + audio % 2, bytes); // the sizes were finished, with the pad byte
    // One second is at most about 8000 frames, less than one 20000-byte buffer, so this also shows
    // that audio from a partly filled buffer reaches the file. The margin down to 4000 leaves time
    // for the stream to start.
    EXPECT_GT(info.frames, 4000);
}

} // namespace
