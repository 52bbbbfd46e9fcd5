// The record panel as the operator sees it: its controls, the idle and the
// recording look, and the running lights with their ticks.

#include "logger/ButtonPictures.h"
#include "logger/RecordPanel.h"
#include "tests/support/EventLoop.h"
#include "ui/UiUnits.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <vector>

using namespace logger;

namespace {

// The lights that are not lit, the two on either side of the head, the head itself, and the head
// on a step that ticks.
const QColor kResting(0, 128, 128);
const QColor kBeside(192, 64, 0);
const QColor kHead(255, 255, 0);
const QColor kHeadOnTick(0, 255, 255);
const QColor kGrey(192, 192, 192);

QColor background(const QLabel* label)
{
    return label->palette().color(QPalette::Window);
}

QColor textColour(const QWidget* widget)
{
    return widget->palette().color(QPalette::WindowText);
}

// The picture comes back from a pixmap, whose image format can vary; it is converted because
// QImage's comparison also takes the format into account.
QImage shownPicture(const QPushButton* button)
{
    return button->icon().pixmap(QSize(20, 20)).toImage().convertToFormat(QImage::Format_RGB32);
}

// Each test gets a fresh panel, shown and idle, over a state and a menu command that it can
// inspect. Ticks are mostly made by calling runnerTick directly, which keeps the steps independent
// of the clock.
class RecordPanelTest : public testing::Test {
protected:
    RecordPanelTest() : setup(QStringLiteral("&Options"))
    {
        // The drive is set after the panel was built, so the "Drive C:" that expectRecording wants
        // must be read from the state when recording is switched on.
        state.recordingDrive = "C:";
        // The step is noted at the moment of the beep, which lets a test check when the clicks
        // came as well as how many there were.
        panel.setBeep([this] { beepSteps.push_back(state.runnerStep); });
        panel.show();
    }

    QLabel* labelNamed(const char* name) const { return panel.findChild<QLabel*>(QLatin1String(name)); }

    // The full idle look, used both for a new panel and for one that was switched off, so
    // switching off must restore everything a new panel shows.
    void expectIdle() const
    {
        EXPECT_TRUE(panel.btnStart->isEnabled());
        EXPECT_FALSE(panel.btnStop->isEnabled());
        EXPECT_EQ(shownPicture(panel.btnStart), imgStart());
        EXPECT_EQ(shownPicture(panel.btnStop), imgStopx());
        EXPECT_TRUE(setup.isEnabled());
        EXPECT_FALSE(panel.runnerTimer()->isActive());
        EXPECT_EQ(panel.lblStartTime->text(), "00:00:00");
        EXPECT_EQ(panel.lblElapsed->text(), "00:00:00");
        EXPECT_EQ(panel.lblLogSize->text(), "0.00");
        for (QLabel* l : {panel.lblStartTime, panel.lblElapsed, panel.lblLogSize}) {
            EXPECT_FALSE(l->isEnabled()) << l->objectName().toStdString();
            EXPECT_EQ(background(l), kGrey) << l->objectName().toStdString();
        }
        // The captions are only dimmed, whereas the values above them also go back to their zero
        // text and a grey ground.
        for (QLabel* l : {panel.lblStartTimeCaption, panel.lblElapsedTimeCaption, panel.lblLogSizeCaption})
            EXPECT_FALSE(l->isEnabled()) << l->objectName().toStdString();
        EXPECT_EQ(panel.lblDrive->text(), "");
        for (int i = 0; i < 28; ++i)
            EXPECT_EQ(panel.lightColor(i), kResting) << "RNR(" << i << ")";
    }

    // The lights are left out, because their pattern depends on how many ticks have run;
    // expectHeadAt covers them.
    void expectRecording() const
    {
        EXPECT_FALSE(panel.btnStart->isEnabled());
        EXPECT_TRUE(panel.btnStop->isEnabled());
        // The panel's own focusWidget is asked because it names the child last given the focus
        // even when the test window is not the active one.
        EXPECT_EQ(panel.focusWidget(), panel.btnStop);
        EXPECT_EQ(shownPicture(panel.btnStart), imgStartx());
        EXPECT_EQ(shownPicture(panel.btnStop), imgStop());
        EXPECT_FALSE(setup.isEnabled());
        EXPECT_TRUE(panel.runnerTimer()->isActive());
        for (QLabel* l : {panel.lblStartTime, panel.lblElapsed, panel.lblLogSize, panel.lblStartTimeCaption,
                          panel.lblElapsedTimeCaption, panel.lblLogSizeCaption})
            EXPECT_TRUE(l->isEnabled()) << l->objectName().toStdString();
        EXPECT_EQ(background(panel.lblStartTime), QColor(255, 255, 128));
        EXPECT_EQ(background(panel.lblElapsed), QColor(255, 255, 128));
        EXPECT_EQ(background(panel.lblLogSize), QColor(192, 255, 255));
        EXPECT_EQ(panel.lblDrive->text(), "Drive C:");
    }

    // Lights s-1, s and s+1 lit (s the head), every other one resting.
    void expectHeadAt(int step, const QColor& head) const
    {
        for (int i = 0; i < 28; ++i) {
            // The distance from the head going right around the row. Adding 28 keeps the remainder
            // from being negative: with the head at 27, light 0 gives (0 - 27 + 28) % 28 = 1 and
            // counts as a neighbour.
            const int offset = (i - step + 28) % 28;
            const QColor expected = offset == 0 ? head : (offset == 1 || offset == 27) ? kBeside : kResting;
            EXPECT_EQ(panel.lightColor(i), expected) << "RNR(" << i << ") with the head at " << step;
        }
    }

    // The state and the menu command are declared before the panel because the panel's initialiser
    // uses both, and members are built in this order.
    core::ProgramState state;
    QAction setup;
    RecordPanel panel{state, &setup};
    std::vector<int> beepSteps;
};

// Positions are given in twips, 1440 to the inch, and converted at the screen's resolution: at 96
// dpi a pixel is 15 twips, so a value 1365 wide takes 91 pixels.
TEST_F(RecordPanelTest, controlsSitWhereTheWindowPlacesThem)
{
    const double dpi = ui::screenDpi();
    const struct {
        const char* name;
        int left, top, width, height;
    } places[] = {
        {"lblRecordProperties", 180, 120, 3735, 345}, {"lblBytesPerSecond", 1950, 1020, 1365, 300},
        {"lblSamples", 1950, 1410, 1365, 300},        {"lblBits", 1950, 1800, 1365, 300},
        {"lblChannels", 1950, 2190, 1365, 300},       {"lblDrive", 2250, 2670, 1065, 300},
        {"lblStartTime", 1950, 3120, 1365, 300},      {"lblElapsed", 1950, 3510, 1365, 300},
        {"lblLogSize", 1950, 3900, 1365, 300},        {"lblTimeLeft", 1950, 4290, 1365, 300},
        {"pnlRunner", 690, 4680, 2655, 240},          {"btnStart", 690, 5010, 1215, 780},
        {"btnStop", 2100, 5010, 1215, 780},
    };
    EXPECT_EQ(panel.objectName(), "pnlRecord");
    EXPECT_EQ(panel.geometry(), ui::twipsRect(60, 30, 4065, 6015, dpi));
    for (const auto& p : places) {
        SCOPED_TRACE(p.name);
        const QWidget* w = panel.findChild<QWidget*>(QLatin1String(p.name));
        // The assertion ends the test before a missing control is dereferenced.
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWidget(), &panel);
        EXPECT_EQ(w->geometry(), ui::twipsRect(p.left, p.top, p.width, p.height, dpi));
    }

    const QWidget* runner = panel.findChild<QWidget*>(QStringLiteral("pnlRunner"));
    for (int i = 0; i < 28; ++i) {
        SCOPED_TRACE(i);
        const QWidget* light = panel.findChild<QWidget*>(QStringLiteral("RNR(%1)").arg(i));
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->parentWidget(), runner);
        // The lights are 90 twips apart but 105 wide, so neighbours overlap by 15. The last starts
        // at 60 + 90 x 27 = 2490 and ends at 2595, inside the 2655 of the runner.
        EXPECT_EQ(light->geometry(), ui::twipsRect(60 + 90 * i, 60, 105, 105, dpi));
        EXPECT_TRUE(runner->rect().contains(light->geometry()));
    }
}

TEST_F(RecordPanelTest, captionsNameTheirValuesAndEndBeforeThem)
{
    const struct {
        const char* caption;
        const char* text;
        const char* value;
    } pairs[] = {
        {"lblBytesPerSecondCaption", "Bytes per second", "lblBytesPerSecond"},
        {"lblSamplesPerSecondCaption", "Samples per sec", "lblSamples"},
        {"lblSampleSizeCaption", "Sample size", "lblBits"},
        {"lblChannelsCaption", "Channels", "lblChannels"},
        {"lblStartTimeCaption", "Start time", "lblStartTime"},
        {"lblElapsedTimeCaption", "Elapsed time", "lblElapsed"},
        {"lblLogSizeCaption", "Current log size (mb)", "lblLogSize"},
        {"lblTimeLeftCaption", "Available time", "lblTimeLeft"},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.caption);
        const QLabel* caption = labelNamed(p.caption);
        const QLabel* value = labelNamed(p.value);
        ASSERT_NE(caption, nullptr);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(caption->text(), p.text);
        // Captions are checked against their values and not against fixed places, as the width
        // their text needs depends on the font in use.
        EXPECT_LT(caption->geometry().right(), value->geometry().left());
        EXPECT_GE(caption->width(), caption->sizeHint().width()) << "the whole caption shows";
        // The probe is a point just inside the value's left edge at the caption's mid height; it
        // lies in the value only if the two are level.
        EXPECT_TRUE(value->geometry().contains(value->geometry().left() + 1, caption->geometry().center().y()))
            << "caption and value share a line";
    }
}

TEST_F(RecordPanelTest, headingsKeepTheirLineAndShowTheirWholeText)
{
    const double dpi = ui::screenDpi();
    const struct {
        const char* name;
        int left, top, width, height;
    } headings[] = {
        {"lblConfiguration", 510, 600, 1380, 240},
        {"lblCurrentInfo", 480, 2670, 1650, 240},
    };
    for (const auto& h : headings) {
        SCOPED_TRACE(h.name);
        const QLabel* heading = labelNamed(h.name);
        // The designed rectangle fixes the top and height only. A heading may start further left
        // and be wider than designed when its font needs more room.
        const QRect designed = ui::twipsRect(h.left, h.top, h.width, h.height, dpi);
        EXPECT_EQ(heading->y(), designed.y());
        EXPECT_EQ(heading->height(), designed.height());
        EXPECT_LE(heading->x(), designed.x());
        EXPECT_GE(heading->width(), std::max(designed.width(), heading->sizeHint().width()));
        EXPECT_TRUE(panel.contentsRect().contains(heading->geometry()));
    }
    // The two share a line, and the design leaves only 120 twips between them (480 + 1650 = 2130
    // against 2250), so a widened heading must not grow into the drive label.
    EXPECT_LT(labelNamed("lblCurrentInfo")->geometry().right(), panel.lblDrive->x());
}

TEST_F(RecordPanelTest, labelsCarryTheirFontsColoursAndAlignments)
{
    const QLabel* title = labelNamed("lblRecordProperties");
    EXPECT_EQ(title->text(), "Recording");
    EXPECT_TRUE(title->font().italic());
    EXPECT_DOUBLE_EQ(title->font().pointSizeF(), 14.25);
    EXPECT_TRUE(title->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(textColour(title), QColor(192, 0, 0));

    for (const char* name : {"lblConfiguration", "lblCurrentInfo"}) {
        SCOPED_TRACE(name);
        const QLabel* heading = labelNamed(name);
        EXPECT_TRUE(heading->font().bold());
        EXPECT_DOUBLE_EQ(heading->font().pointSizeF(), 9.75);
        EXPECT_EQ(textColour(heading), QColor(0, 0, 255));
    }
    EXPECT_EQ(labelNamed("lblConfiguration")->text(), "Configuration");
    EXPECT_EQ(labelNamed("lblCurrentInfo")->text(), "Current Session");

    const struct {
        QLabel* label;
        Qt::Alignment horizontal;
        QColor ground;
    } values[] = {
        {panel.lblBytesPerSecond, Qt::AlignRight, QColor(255, 192, 128)},
        {panel.lblSamples, Qt::AlignRight, QColor(255, 192, 128)},
        {panel.lblBits, Qt::AlignRight, QColor(255, 192, 128)},
        {panel.lblChannels, Qt::AlignRight, QColor(255, 192, 128)},
        {panel.lblTimeLeft, Qt::AlignRight, QColor(192, 255, 192)},
        {panel.lblDrive, Qt::AlignHCenter, kGrey},
    };
    for (const auto& v : values) {
        SCOPED_TRACE(v.label->objectName().toStdString());
        // The mask drops the vertical bits, which alignment() returns in the same value.
        EXPECT_EQ(v.label->alignment() & Qt::AlignHorizontal_Mask, v.horizontal);
        EXPECT_EQ(background(v.label), v.ground);
        // Without this a child widget does not paint its palette's window colour, and the ground
        // checked above would never be seen.
        EXPECT_TRUE(v.label->autoFillBackground());
        EXPECT_DOUBLE_EQ(v.label->font().pointSizeF(), 9.75);
        EXPECT_NE(v.label->frameShape(), QFrame::NoFrame) << "a single border";
        EXPECT_EQ(v.label->text(), "") << "filled only when the settings are loaded";
    }
    EXPECT_EQ(panel.btnStart->text(), "Start Record");
    EXPECT_EQ(panel.btnStop->text(), "Stop Record");
}

TEST_F(RecordPanelTest, startsIdleWithTheRunnerTimerReady)
{
    expectIdle();
    // At 239 ms a step the head needs about 6.7 seconds for the 28 lights.
    EXPECT_EQ(panel.runnerTimer()->interval(), 239);
    EXPECT_FALSE(panel.runnerTimer()->isSingleShot());
    // An index outside 0 to 27 gives an invalid colour instead of reading past the row.
    EXPECT_EQ(panel.lightColor(-1), QColor());
    EXPECT_EQ(panel.lightColor(28), QColor());
}

TEST_F(RecordPanelTest, onInAnyCaseShowsTheRecordingLook)
{
    for (const char* on : {"ON", "on", "On"}) {
        SCOPED_TRACE(on);
        // Starting each pass from idle makes sure the recording look comes from this spelling and
        // is not left over from the one before.
        panel.SetRecordingDisplay(QStringLiteral("OFF"));
        panel.SetRecordingDisplay(QString::fromLatin1(on));
        expectRecording();
    }
}

TEST_F(RecordPanelTest, offInAnyCaseReturnsToIdle)
{
    for (const char* off : {"OFF", "Off", "off"}) {
        SCOPED_TRACE(off);
        panel.SetRecordingDisplay(QStringLiteral("ON"));
        // Nine ticks light lights 8 to 10, and the three texts are filled by hand, so the idle
        // check afterwards proves that each of them was really reset.
        for (int i = 0; i < 9; ++i)
            panel.runnerTick();
        panel.lblStartTime->setText(QStringLiteral("2:30:05 PM"));
        panel.lblElapsed->setText(QStringLiteral("00:01:01"));
        panel.lblLogSize->setText(QStringLiteral("1.23"));

        panel.SetRecordingDisplay(QString::fromLatin1(off));
        expectIdle();
        EXPECT_EQ(state.runnerStep, 0);
        EXPECT_EQ(panel.focusWidget(), panel.btnStart);
    }
}

TEST_F(RecordPanelTest, anyOtherTextChangesNothing)
{
    // A snapshot of what switching would alter, compared as a whole before and after each call.
    struct Look {
        bool start, stop, setupEnabled, runner, startTimeEnabled;
        QString drive, startTime;
        QColor ground;
        bool operator==(const Look&) const = default;
    };
    const auto look = [this] {
        return Look{panel.btnStart->isEnabled(),     panel.btnStop->isEnabled(),      setup.isEnabled(),
                    panel.runnerTimer()->isActive(), panel.lblStartTime->isEnabled(), panel.lblDrive->text(),
                    panel.lblStartTime->text(),      background(panel.lblStartTime)};
    };
    for (bool recording : {false, true}) {
        panel.SetRecordingDisplay(QString::fromLatin1(recording ? "ON" : "OFF"));
        // A time that neither look sets by itself in these tests: idling would put 00:00:00 back,
        // so a wrongly accepted "OFF " would show.
        panel.lblStartTime->setText(QStringLiteral("14:30:05"));
        // The near misses rule out trimming of spaces, matching by the beginning of the word, and
        // a zero taken for the letter O.
        for (const char* text : {"xyz", "", "ONN", " ON", "OFF ", "O N", "0FF", "OFFF"}) {
            SCOPED_TRACE(testing::Message() << (recording ? "recording, " : "idle, ") << '"' << text << '"');
            const Look before = look();
            panel.SetRecordingDisplay(QString::fromLatin1(text));
            EXPECT_TRUE(look() == before);
        }
    }
}

TEST_F(RecordPanelTest, firstTickAfterOnLightsTheStartOfTheRow)
{
    // Clicks are on, so the empty list at the end means that step 1 is silent and not that sound
    // was disabled.
    state.audioClick = 1;
    panel.SetRecordingDisplay(QStringLiteral("ON"));
    panel.runnerTick();
    // The step is advanced before the lights are painted, so the first tick after switching on
    // shows the head at 1 and not at 0.
    EXPECT_EQ(state.runnerStep, 1);
    EXPECT_EQ(panel.lightColor(27), kResting);
    EXPECT_EQ(panel.lightColor(0), kBeside);
    EXPECT_EQ(panel.lightColor(1), kHead);
    EXPECT_EQ(panel.lightColor(2), kBeside);
    expectHeadAt(1, kHead);
    EXPECT_TRUE(beepSteps.empty());
}

TEST_F(RecordPanelTest, onePassTicksOnEveryFifthStepWhenClicksAreOn)
{
    const struct {
        std::int16_t audioClick;
        std::vector<int> beeps;
    } cases[] = {
        {1, {5, 10, 15, 20, 25}},
        {0, {}},
        {-1, {5, 10, 15, 20, 25}}, // any value but 0 means on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.audioClick);
        // Switching off puts the step back to 0, so every case begins its 28 ticks at the same
        // place.
        panel.SetRecordingDisplay(QStringLiteral("OFF"));
        beepSteps.clear();
        state.audioClick = c.audioClick;
        panel.SetRecordingDisplay(QStringLiteral("ON"));
        for (int tick = 1; tick <= 28; ++tick) {
            panel.runnerTick();
            // The last tick of the pass wraps to 0.
            const int step = tick % 28;
            ASSERT_EQ(state.runnerStep, step);
            // Step 0 divides by 5 but does not tick. The head changes colour on a tick step even
            // with clicks off, so the setting governs only the sound.
            const bool tickStep = step % 5 == 0 && step != 0;
            expectHeadAt(step, tickStep ? kHeadOnTick : kHead);
        }
        EXPECT_EQ(beepSteps, c.beeps);
    }
}

TEST_F(RecordPanelTest, theHeadWrapsFromTheLastLightToTheFirst)
{
    panel.SetRecordingDisplay(QStringLiteral("ON"));
    // From step 0, 27 ticks bring the head to the last light, where its right neighbour is already
    // light 0.
    for (int i = 0; i < 27; ++i)
        panel.runnerTick();
    expectHeadAt(27, kHead);
    panel.runnerTick();
    EXPECT_EQ(state.runnerStep, 0);
    expectHeadAt(0, kHead);
    panel.runnerTick();
    expectHeadAt(1, kHead);
}

TEST_F(RecordPanelTest, offThenOnRestartsTheLightsFromStepOne)
{
    state.audioClick = 1;
    panel.SetRecordingDisplay(QStringLiteral("ON"));
    // Twelve ticks beep at 5 and 10 and leave the head at 12; a panel that merely paused would go
    // on at 13 after the restart.
    for (int i = 0; i < 12; ++i)
        panel.runnerTick();
    panel.SetRecordingDisplay(QStringLiteral("OFF"));
    // Cleared so that only beeps after the restart can show up below.
    beepSteps.clear();
    panel.SetRecordingDisplay(QStringLiteral("ON"));
    panel.runnerTick();
    EXPECT_EQ(state.runnerStep, 1);
    expectHeadAt(1, kHead);
    EXPECT_TRUE(beepSteps.empty());
}

TEST_F(RecordPanelTest, theRunnerTimerMovesTheLights)
{
    panel.SetRecordingDisplay(QStringLiteral("ON"));
    // This is the one test that waits for the real timer, through the event loop, so it needs a
    // limit in case no tick comes.
    testsupport::runUntil([&] { return state.runnerStep != 0; }, 10000);
    ASSERT_NE(state.runnerStep, 0) << "no tick of tmrRunner arrived";
    // The expected head follows the current step and not a fixed 1, as more than one tick may have
    // run. Step 0 is ruled out above, so the test for a multiple of 5 is enough here.
    expectHeadAt(state.runnerStep, state.runnerStep % 5 == 0 ? kHeadOnTick : kHead);
}

TEST_F(RecordPanelTest, theButtonsReportTheirClicks)
{
    int starts = 0;
    int stops = 0;
    QObject::connect(&panel, &RecordPanel::startClicked, [&] { ++starts; });
    QObject::connect(&panel, &RecordPanel::stopClicked, [&] { ++stops; });
    panel.btnStart->click();
    // The start click has been reported by now, yet Stop is still disabled and its click is
    // ignored: the panel only announces clicks and changes its look when SetRecordingDisplay is
    // called.
    panel.btnStop->click(); // disabled while idle
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 0);
    panel.SetRecordingDisplay(QStringLiteral("ON"));
    panel.btnStop->click();
    EXPECT_EQ(stops, 1);
}

// The menu command is optional: given a null pointer, the panel must skip it in both directions
// and still run its timer.
TEST(RecordPanelWithoutOwnerParts, switchesWithoutTheMenuCommand)
{
    core::ProgramState state;
    RecordPanel panel(state, nullptr);
    panel.SetRecordingDisplay(QStringLiteral("ON"));
    EXPECT_TRUE(panel.runnerTimer()->isActive());
    // The drive in a new state is empty, so only the prefix and its trailing space remain.
    EXPECT_EQ(panel.lblDrive->text(), "Drive ");
    panel.SetRecordingDisplay(QStringLiteral("OFF"));
    EXPECT_FALSE(panel.runnerTimer()->isActive());
}

} // namespace
