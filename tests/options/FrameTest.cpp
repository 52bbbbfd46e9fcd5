// The frame of the options dialog: its window and tabs, the loading guard, and
// the closing sequence that saves the limits, the ticks switch and the display
// option and applies the display mode.

#include "tests/options/OptionsFixture.h"

#include "library/PlayPanel.h"
#include "logger/RecordPanel.h"
#include "options/DriveSelectionTab.h"
#include "options/LimitsTabs.h"
#include "options/RecordingTab.h"
#include "options/ReversedScrollBar.h"
#include "options/TriggersTab.h"
#include "platform/drives/MappedDriveService.h"
#include "tests/support/PrivateHome.h"
#include "ui/UiUnits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>

namespace {

using Frame = OptionsFixture;
using settings::KeyValues;

// Opens the options dialog over the running program and checks what it shows, what it saves and
// when. Most tests store settings, call start() so the window loads them, look at the filled
// controls inside the body of withOptions, and check the settings file and the window's state once
// it has returned. That split matters: checks inside the body see the dialog before its closing
// has saved anything, checks after it see the result. Filling the controls must leave the file
// alone, and the closing writes back what the controls show, even where that differs from what was
// stored.
TEST_F(Frame, opensModalFixedAndCentredOnTheTabRecordingWithItsSixTabs)
{
    start();
    const double dpi = ui::screenDpi();
    // Opened twice because the first body leaves the last tab in front, and the second opening
    // must not remember it.
    for (int opening = 0; opening < 2; ++opening)
        withOptions([&](options::Setup& setup) {
            EXPECT_EQ(setup.windowTitle(), "VELDORAN Options");
            EXPECT_TRUE(setup.isModal());
            // The result is non-zero if either button is present, so both must be missing.
            EXPECT_FALSE(setup.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
            // At 96 dpi a pixel is 15 twips, which makes the dialog 425 by 314 pixels.
            const QSize size(ui::twipsToPixels(6375, dpi), ui::twipsToPixels(4710, dpi));
            EXPECT_EQ(setup.size(), size);
            EXPECT_EQ(setup.minimumSize(), size);
            // Equal minimum and maximum sizes are what keep the operator from resizing the window.
            EXPECT_EQ(setup.maximumSize(), size);
            const QRect screen = QGuiApplication::primaryScreen()->geometry();
            // Half a pixel can be left over: on a screen 1920 wide, 1920 less 425 is 1495, and
            // half of that is 747.5. The tolerance accepts either neighbour.
            EXPECT_NEAR(setup.x() - screen.x(), (screen.width() - size.width()) / 2.0, 1.0);
            EXPECT_NEAR(setup.y() - screen.y(), (screen.height() - size.height()) / 2.0, 1.0);

            QStringList captions;
            for (int i = 0; i < setup.SSTab1->count(); ++i)
                captions << setup.SSTab1->tabText(i);
            EXPECT_EQ(captions, QStringList({"Recording", "Drives", "Drive Selection", "Triggers", "Time Limits",
                                             "Size Limits"}));
            EXPECT_EQ(setup.SSTab1->currentIndex(), options::Setup::Recording) << "opening " << opening;
            setup.SSTab1->setCurrentIndex(options::Setup::SizeLimits); // the next opening starts on "Recording" again
            EXPECT_EQ(setup.Shape1->palette().color(QPalette::Window), ui::vbColor(0x00404040));
            // Compares the distance between the two controls, so the position of their parent does
            // not matter. Each coordinate is converted before subtracting, as converting the
            // difference of 60 twips could round differently at some resolutions. At 96 dpi the
            // distance is 4 pixels both ways.
            EXPECT_EQ(setup.Shape1->geometry().topLeft() - setup.Image1->geometry().topLeft(),
                      QPoint(ui::twipsToPixels(180, dpi) - ui::twipsToPixels(120, dpi),
                             ui::twipsToPixels(4110, dpi) - ui::twipsToPixels(4050, dpi)));
            EXPECT_FALSE(setup.Image1->pixmap().isNull());
        });
}

// Opening and closing without touching anything: the five keys of the
// closing, with the values in force, and nothing under "RecordProperties" or
// "Triggers", whichever way the dialog is closed.
TEST_F(Frame, closingUntouchedWritesExactlyTheFiveKeysOfTheClosingWhicheverWayItCloses)
{
    for (const Closing closing : {Closing::Done, Closing::CloseBox}) {
        // The second round must not find the file the first one left, or its keys would be there
        // before the dialog opened.
        std::filesystem::remove(path("config/Veldoran/Veldoran.ini"));
        start();
        ASSERT_EQ(sectionNames(), (std::vector<std::string>{"GoodDrives"})) << "start-up writes the first drive";
        // The body is empty on purpose: whatever is new in the file afterwards was written by the
        // closing alone.
        withOptions([&](options::Setup&) {}, closing);
        // The names are compared in order, so the order in which the new sections appear in the
        // file is fixed here too.
        EXPECT_EQ(sectionNames(), (std::vector<std::string>{"GoodDrives", "Limits", "Audio", "Display"}));
        EXPECT_EQ(section("Limits"), (KeyValues{{"MaxTime", "60"}, {"Reserve", "10"}, {"AutoDelete", "1"}}));
        EXPECT_EQ(section("Audio"), (KeyValues{{"Click", "0"}}));
        EXPECT_EQ(section("Display"), (KeyValues{{"Option", "2"}}));
        EXPECT_TRUE(section("RecordProperties").empty());
        EXPECT_TRUE(section("Triggers").empty());
        EXPECT_EQ(section("GoodDrives"), (KeyValues{{"Drive0", "C:"}}));
        // The window goes before the next round removes the settings file and starts another one.
        window_.reset();
    }
}

// Selecting the stored entries while the dialog fills runs the change
// handlers, which save nothing: the file is as it was until the closing.
TEST_F(Frame, fillingTheDialogSavesNothingAndShowsTheStoredEntries)
{
    // The format is stored as list positions, not as values: Samples 2 is 22050, Bits 1 is 16 and
    // Channels 1 is 2 channels.
    store_->saveSetting("RecordProperties", "Samples", "2");
    store_->saveSetting("RecordProperties", "Bits", "1");
    store_->saveSetting("RecordProperties", "Channels", "1");
    // key[7] is the digit that ends the name, so "Trigger3" is stored with the code "3".
    for (const char* key : {"Trigger1", "Trigger2", "Trigger3", "Trigger4"})
        store_->saveSetting("Triggers", key, std::string(1, key[7]));
    // The values from here on differ from the defaults seen in the test before (60, 10, 1, 0 and
    // 2), so a control that ignored its setting would be noticed.
    store_->saveSetting("Limits", "MaxTime", "25");
    store_->saveSetting("Limits", "Reserve", "40");
    store_->saveSetting("Limits", "AutoDelete", "0");
    store_->saveSetting("Audio", "Click", "1");
    store_->saveSetting("Display", "Option", "0");
    start();
    // Taken after start(), because start-up itself writes the first drive into the file.
    const std::string before = settingsText();
    withOptions([&](options::Setup& setup) {
        EXPECT_EQ(settingsText(), before);
        const options::RecordingTab& recording = setup.recording();
        EXPECT_EQ(recording.Samples->currentText(), "22050");
        EXPECT_EQ(recording.Bits->currentText(), "16");
        EXPECT_EQ(recording.Channels->currentText(), "2");
        EXPECT_EQ(recording.Quality->text(), "  Very Good");
        EXPECT_TRUE(recording.chkAudioClick->isChecked());
        // A trigger's code is also its position in the list, so Trigger1 with code 1 shows entry
        // 1.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(setup.triggers().comboTrigger[static_cast<std::size_t>(i)]->currentIndex(), i + 1);
        EXPECT_EQ(setup.timeLimits().scrMaxTime->barValue(), 25);
        EXPECT_EQ(setup.timeLimits().lblMaxTime->text(), "25");
        EXPECT_FALSE(setup.timeLimits().chkAutoDelete->isChecked());
        EXPECT_EQ(setup.sizeLimits().scrReserve->barValue(), 40);
        EXPECT_EQ(setup.sizeLimits().lblReserve->text(), "40");
        EXPECT_TRUE(setup.optDisplay[0]->isChecked());
        EXPECT_FALSE(setup.optDisplay[1]->isChecked());
        EXPECT_EQ(setup.driveSelection().AllDrives->currentItem()->text().toStdString(), "C:  " + path("c"));
        EXPECT_EQ(setup.driveSelection().AllDrives->currentItem()->toolTip().toStdString(), path("c"));
        EXPECT_EQ(setup.driveSelection().SelectedDrives->currentItem()->text().toStdString(), "C:  " + path("c"));
    });
    // The closing writes these keys again from the controls, so a value lost on its way into a
    // control would be lost in the file as well.
    EXPECT_EQ(section("Limits"), (KeyValues{{"MaxTime", "25"}, {"Reserve", "40"}, {"AutoDelete", "0"}}));
    EXPECT_EQ(section("Audio"), (KeyValues{{"Click", "1"}}));
    EXPECT_EQ(section("Display"), (KeyValues{{"Option", "0"}}));
}

TEST_F(Frame, theDisplayOptionChosenIsSavedAndAppliedAtTheClosing)
{
    shell::MainWindow& window = start();
    const double dpi = ui::screenDpi();
    const int widthBefore = window.width();
    // No option is stored, so the window runs with 2, the default. The click must change neither
    // the state nor the width while the dialog is open.
    withOptions([&](options::Setup& setup) {
        setup.optDisplay[1]->click();
        EXPECT_EQ(window.state().displayOption, 2) << "only the closing applies it";
        EXPECT_EQ(window.width(), widthBefore);
    }, Closing::CloseBox);
    EXPECT_EQ(window.state().displayOption, 1);
    EXPECT_EQ(store_->getSetting("Display", "Option"), "1");
    EXPECT_EQ(window.frameGeometry().width(), ui::twipsToPixels(4300, dpi));
    EXPECT_EQ(window.playPanel().x(), ui::twipsToPixels(60, dpi)) << "the playback panel alone";
    // The panel is moved, not only covered: it starts at 4400 twips, beyond the window's width of
    // 4300, and so cannot be seen.
    EXPECT_EQ(window.recordPanel().x(), ui::twipsToPixels(4400, dpi));

    withOptions([&](options::Setup& setup) {
        EXPECT_TRUE(setup.optDisplay[1]->isChecked());
        setup.optDisplay[0]->click();
        EXPECT_FALSE(setup.optDisplay[1]->isChecked()) << "one group: one button on";
    });
    EXPECT_EQ(window.state().displayOption, 0);
    // With option 0 the record panel takes the place at 60 twips that the playback panel had with
    // option 1.
    EXPECT_EQ(window.recordPanel().x(), ui::twipsToPixels(60, dpi));
}

// Stored values the controls cannot take: the dialog opens, shows what it can,
// and saves at the closing only what the closing saves.
TEST_F(Frame, storedValuesTheControlsCannotTakeAreShownAsTheirDefaultsAndNeverCrashTheDialog)
{
    // Three kinds of bad position: past the end of the list, not a number, and negative. Each one
    // falls back to entry 0, which gives 8000, 8 bits and one channel, rated "Fair".
    store_->saveSetting("RecordProperties", "Samples", "9");
    store_->saveSetting("RecordProperties", "Bits", "x");
    store_->saveSetting("RecordProperties", "Channels", "-1");
    // Here the kinds of bad value part ways: 7 leaves the list with no entry chosen, while -3 and
    // "abc" load as 0. The valid 4 shows that bad neighbours do not disturb a good trigger.
    store_->saveSetting("Triggers", "Trigger1", "7");
    store_->saveSetting("Triggers", "Trigger2", "-3");
    store_->saveSetting("Triggers", "Trigger3", "abc");
    store_->saveSetting("Triggers", "Trigger4", "4");
    store_->saveSetting("Limits", "MaxTime", "90");
    store_->saveSetting("Limits", "Reserve", "500");
    store_->saveSetting("Audio", "Click", "-1");
    store_->saveSetting("Display", "Option", "5");
    shell::MainWindow& window = start();
    // The state keeps the 5 as it was read; it is not corrected to a known option at loading.
    ASSERT_EQ(window.state().displayOption, 5);
    const std::string before = settingsText();
    withOptions([&](options::Setup& setup) {
        EXPECT_EQ(settingsText(), before);
        const options::RecordingTab& recording = setup.recording();
        EXPECT_EQ(recording.Samples->currentIndex(), 0);
        EXPECT_EQ(recording.Bits->currentIndex(), 0);
        EXPECT_EQ(recording.Channels->currentIndex(), 0);
        EXPECT_EQ(recording.Quality->text(), "  Fair");
        EXPECT_TRUE(recording.chkAudioClick->isChecked()) << "a negative ticks switch shows as checked";
        const auto& lists = setup.triggers().comboTrigger;
        EXPECT_EQ(lists[0]->currentIndex(), -1) << "a code the list does not offer";
        EXPECT_EQ(lists[1]->currentIndex(), 0) << "a negative code loads as 0";
        EXPECT_EQ(lists[2]->currentIndex(), 0);
        EXPECT_EQ(lists[3]->currentIndex(), 4);
        EXPECT_EQ(setup.timeLimits().scrMaxTime->barValue(), 1) << "a value outside the bar is not taken";
        EXPECT_EQ(setup.timeLimits().lblMaxTime->text(), "1");
        // The two bars do not end alike: 500 shows as 60 here, whereas 90 showed as 1 on the bar
        // for the time limit.
        EXPECT_EQ(setup.sizeLimits().scrReserve->barValue(), 60);
        EXPECT_EQ(setup.sizeLimits().lblReserve->text(), "60");
        for (QRadioButton* option : setup.optDisplay)
            EXPECT_FALSE(option->isChecked());
    });
    // The closing saves what the bars show, so the stored 90 and 500 are replaced for good.
    // AutoDelete was not stored and gets its default, 1.
    EXPECT_EQ(section("Limits"), (KeyValues{{"MaxTime", "1"}, {"Reserve", "60"}, {"AutoDelete", "1"}}));
    // The box knows only ticked or not, so the stored -1 comes back as 1.
    EXPECT_EQ(section("Audio"), (KeyValues{{"Click", "1"}}));
    EXPECT_EQ(section("Display"), (KeyValues{{"Option", "5"}})) << "no button on: no option saved";
    EXPECT_EQ(window.state().displayOption, 5);
    // The closing does not write the format, so even the unusable entries stay in the file as they
    // were.
    EXPECT_EQ(section("RecordProperties"), (KeyValues{{"Samples", "9"}, {"Bits", "x"}, {"Channels", "-1"}}));
    // The running program takes over the corrected limits too, not just the file.
    EXPECT_EQ(window.state().maxTime, 1);
    EXPECT_EQ(window.state().reserve, 60);
}

// A drive map naming a folder that is not there, and one naming a file: the
// drives are listed, their space shows as failed queries, nothing crashes.
TEST_F(Frame, drivesWhoseFolderIsMissingOrAFileStillOpenTheDialog)
{
    testsupport::writeFile(path("afile"), "not a folder");
    // Nothing creates the folder "gone", and "afile" is the plain file written above, so D: and E:
    // fail in two different ways.
    testsupport::writeFile(path("config/Veldoran/drives.ini"), "C=" + path("c") + "\nC.Type=3\nD=" + path("gone")
                                                                   + "\nD.Type=3\nE=" + path("afile") + "\nE.Type=3\n");
    // The map has to be written before this service is made from it, and the service made before
    // start() runs the window over it.
    drives_ = std::make_unique<drives::MappedDriveService>(path("config/Veldoran/drives.ini"));
    store_->saveSetting("GoodDrives", "Drive0", "C:");
    store_->saveSetting("GoodDrives", "Drive1", "D:");
    store_->saveSetting("GoodDrives", "Drive2", "E:");
    start();
    withOptions([&](options::Setup& setup) {
        EXPECT_EQ(setup.driveSelection().AllDrives->count(), 3);
        EXPECT_EQ(setup.driveSelection().SelectedDrives->count(), 3);
        const auto& table = window_->state().driveSpaceTable;
        // Three drives and the totals. Rows 1 and 2 are D: and E:, and -1 is the mark of a failed
        // query, kept apart from a full disk's 0.
        ASSERT_EQ(table.size(), 4u);
        EXPECT_EQ(table[1].freeBytes, -1);
        EXPECT_EQ(table[2].freeBytes, -1);
    });
}

} // namespace
