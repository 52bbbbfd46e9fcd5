// The main window's size and panel places for each stored display option.

#include "shell/windows/DisplayMode.h"

#include "core/SettingsKeys.h"
#include "platform/settings/testing/MemorySettingsStore.h"
#include "ui/UiUnits.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <optional>
#include <ostream>
#include <string>

namespace {

int px(int twips)
{
    return ui::twipsToPixels(twips, ui::screenDpi());
}

// A stand-in main window with the two panels at their design places.
struct Window {
    QWidget main;
    QWidget* pnlRecord = new QWidget(&main);
    QWidget* pnlPlay = new QWidget(&main);
    settings::MemorySettingsStore store;
    core::ProgramState state;

    Window()
    {
        pnlRecord->setGeometry(ui::twipsRect(60, 30, 4065, 6015, ui::screenDpi()));
        pnlPlay->setGeometry(ui::twipsRect(4170, 30, 4065, 6015, ui::screenDpi()));
    }
    void store_(const std::string& value) { store.saveSetting(core::keys::kDisplay, core::keys::kOption, value); }
    void apply() { shell::ApplyDisplayMode(main, *pnlRecord, *pnlPlay, store, state); }
};

struct ModeCase {
    const char* name;
    std::optional<std::string> stored; // nullopt: the key is unset
    int option;
    int widthTwips, recordLeftTwips, playLeftTwips;
    bool playbackHidden;
};

void PrintTo(const ModeCase& c, std::ostream* out)
{
    *out << (c.stored ? '"' + *c.stored + '"' : std::string("unset"));
}

class DisplayModeTable : public ::testing::TestWithParam<ModeCase> {};

TEST_P(DisplayModeTable, sizesTheWindowAndPlacesThePanels)
{
    const ModeCase& c = GetParam();
    Window w;
    if (c.stored)
        w.store_(*c.stored);
    w.apply();

    EXPECT_EQ(w.state.displayOption, c.option);
    EXPECT_EQ(w.main.size(), QSize(px(c.widthTwips), px(6790)));
    EXPECT_EQ(w.pnlRecord->x(), px(c.recordLeftTwips));
    EXPECT_EQ(w.pnlPlay->x(), px(c.playLeftTwips));
    EXPECT_EQ(w.pnlRecord->y(), px(30)) << "the panels keep their tops";
    EXPECT_EQ(w.pnlPlay->y(), px(30));
    EXPECT_EQ(shell::playbackPanelHidden(*w.pnlPlay), c.playbackHidden);
    EXPECT_TRUE(w.pnlRecord->isVisibleTo(&w.main)) << "a panel out of sight is not hidden";
    EXPECT_TRUE(w.pnlPlay->isVisibleTo(&w.main));
}

INSTANTIATE_TEST_SUITE_P(
    StoredOptions, DisplayModeTable,
    ::testing::Values(ModeCase{"unset", std::nullopt, 2, 8405, 60, 4170, false},
                      ModeCase{"empty", "", 2, 8405, 60, 4170, false},
                      ModeCase{"controlCharacterFirst", "\t1", 2, 8405, 60, 4170, false},
                      ModeCase{"recordScreen", "0", 0, 4300, 60, 4400, true},
                      ModeCase{"playbackScreen", "1", 1, 4300, 4400, 60, false},
                      ModeCase{"both", "2", 2, 8405, 60, 4170, false},
                      ModeCase{"blankThenNumberThenLetters", " 1abc", 1, 4300, 4400, 60, false},
                      ModeCase{"halfRoundsDownToEven", "2.5", 2, 8405, 60, 4170, false},
                      ModeCase{"halfRoundsUpToEven", "1.5", 2, 8405, 60, 4170, false},
                      ModeCase{"halfRoundsToZero", "0.5", 0, 4300, 60, 4400, true},
                      ModeCase{"noNumberGivesZero", "both", 0, 4300, 60, 4400, true}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// The sizes are the window's outer size: title bar and borders are inside
// them, so the window's inside is smaller by its frame.
TEST(DisplayMode, sizesAreOfTheWholeWindowFrameIncluded)
{
    const struct {
        const char* stored;
        int widthTwips; // 0: the width the window had
    } cases[] = {{"0", 4300}, {"1", 4300}, {"2", 8405}, {"7", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Window w;
        w.main.resize(px(8310), px(6870));
        w.main.show();
        const QSize frame = w.main.frameGeometry().size() - w.main.size();
        ASSERT_GT(frame.width(), 0) << "the window has no frame to account for";
        ASSERT_GT(frame.height(), 0);
        const int width = c.widthTwips ? px(c.widthTwips) : w.main.frameGeometry().width();
        w.store_(c.stored);
        w.apply();
        EXPECT_EQ(w.main.frameGeometry().size(), QSize(width, px(6790)));
        EXPECT_EQ(w.main.size(), QSize(width, px(6790)) - frame);
    }
}

// Options without an arrangement set only the height: width and panels stay
// as the window had them.
TEST(DisplayMode, optionWithoutArrangementSetsOnlyTheHeight)
{
    for (const char* stored : {"7", "-1", "3.5", "32767"}) {
        SCOPED_TRACE(stored);
        Window w;
        w.main.resize(333, 111);
        w.pnlRecord->move(17, 5);
        w.pnlPlay->move(250, 5);
        w.store_(stored);
        w.apply();
        EXPECT_EQ(w.main.size(), QSize(333, px(6790)));
        EXPECT_EQ(w.pnlRecord->pos(), QPoint(17, 5));
        EXPECT_EQ(w.pnlPlay->pos(), QPoint(250, 5));
    }
}

TEST(DisplayMode, optionWithoutArrangementKeepsTheWidthOfTheModeBefore)
{
    Window w;
    w.store_("0");
    w.apply();
    w.store_("7");
    w.apply();
    EXPECT_EQ(w.state.displayOption, 7);
    EXPECT_EQ(w.main.size(), QSize(px(4300), px(6790)));
    EXPECT_TRUE(shell::playbackPanelHidden(*w.pnlPlay));
}

// A number beyond a 16-bit option is not taken: the option in force stays and
// its arrangement is applied.
TEST(DisplayMode, numberTooLargeForAnOptionKeepsTheOptionInForce)
{
    for (const char* stored : {"40000", "-40000", "99999999999"}) {
        SCOPED_TRACE(stored);
        Window w;
        w.state.displayOption = 1;
        w.store_(stored);
        w.apply();
        EXPECT_EQ(w.state.displayOption, 1);
        EXPECT_EQ(w.main.size(), QSize(px(4300), px(6790)));
        EXPECT_EQ(w.pnlPlay->x(), px(60));
    }
}

// Every run reads the store again: a new stored option takes effect at the next
// run, also from "both" back to a single panel and the other way.
TEST(DisplayMode, eachRunFollowsTheStore)
{
    Window w;
    const struct {
        const char* stored;
        int width;
        bool hidden;
    } steps[] = {{"0", 4300, true}, {"2", 8405, false}, {"1", 4300, false}, {"0", 4300, true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.stored);
        w.store_(step.stored);
        w.apply();
        EXPECT_EQ(w.main.width(), px(step.width));
        EXPECT_EQ(shell::playbackPanelHidden(*w.pnlPlay), step.hidden);
    }
}

TEST(DisplayMode, readsWithoutWritingTheStore)
{
    Window w;
    w.apply();
    EXPECT_EQ(w.store.writes(), 0);
    EXPECT_TRUE(w.store.getAllSettings(core::keys::kDisplay).empty());
}

// The operator cannot change the size: the window is fixed, and a size forced
// on it anyway is undone by the next run, as the main window's resize handling
// runs it.
TEST(DisplayMode, resizedWindowSnapsBack)
{
    for (const char* stored : {"0", "1", "2"}) {
        SCOPED_TRACE(stored);
        Window w;
        w.main.show(); // arranged with the frame it has once shown
        w.store_(stored);
        w.apply();
        const QSize fixed = w.main.size();
        EXPECT_EQ(w.main.minimumSize(), fixed);
        EXPECT_EQ(w.main.maximumSize(), fixed);

        w.main.setMinimumSize(0, 0);
        w.main.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        w.main.resize(fixed.width() + 80, fixed.height() - 40);
        ASSERT_NE(w.main.size(), fixed);
        ASSERT_TRUE(shell::shouldReapplyOnResize(w.main));
        w.apply();
        EXPECT_EQ(w.main.size(), fixed);
    }
}

TEST(DisplayMode, resizeReappliesOnlyInTheNormalState)
{
    const struct {
        Qt::WindowStates state;
        bool reapply;
    } cases[] = {
        {Qt::WindowNoState, true},
        {Qt::WindowActive, true},
        {Qt::WindowMinimized, false},
        {Qt::WindowMaximized, false},
        {Qt::WindowFullScreen, false},
        {Qt::WindowMinimized | Qt::WindowMaximized, false},
    };
    for (const auto& c : cases) {
        QWidget window;
        window.setWindowState(c.state);
        EXPECT_EQ(shell::shouldReapplyOnResize(window), c.reapply) << int(c.state);
    }
}

// Minimising and restoring keeps the layout: nothing is re-applied while
// minimised, and the restored window has the size and places it had.
TEST(DisplayMode, minimiseAndRestoreKeepTheLayout)
{
    Window w;
    w.main.show(); // arranged with the frame it has once shown
    w.store_("1");
    w.apply();
    const QSize size = w.main.size();
    w.main.setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(shell::shouldReapplyOnResize(w.main));
    w.main.setWindowState(Qt::WindowNoState);
    ASSERT_TRUE(shell::shouldReapplyOnResize(w.main));
    w.apply();
    EXPECT_EQ(w.main.size(), size);
    EXPECT_EQ(w.pnlRecord->x(), px(4400));
    EXPECT_EQ(w.pnlPlay->x(), px(60));
}

TEST(DisplayMode, playbackPanelIsHiddenOnlyAtItsOutOfSightPlace)
{
    QWidget panel;
    const struct {
        int leftTwips;
        bool hidden;
    } cases[] = {{4400, true}, {4170, false}, {60, false}, {9000, false}};
    for (const auto& c : cases) {
        panel.move(px(c.leftTwips), 0);
        EXPECT_EQ(shell::playbackPanelHidden(panel), c.hidden) << c.leftTwips;
    }
}

} // namespace
