// The tabs "Triggers", "Time Limits" and "Size Limits": assignments saved and
// in force at each change, also for a trigger pressed while the dialog is
// open; the limits' scroll bars running the designed way, in force from the
// closing on.

#include "tests/options/OptionsFixture.h"

#include "logger/CaptureControl.h"
#include "options/LimitsTabs.h"
#include "options/RecordingTab.h"
#include "options/ReversedScrollBar.h"
#include "options/TriggersTab.h"
#include "remote/bus/CommandBus.h"
#include "remote/triggers/TriggerHandler.h"
#include "tests/support/bus/PrivateBus.h"

#include <QAction>
#include <QDBusMessage>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionSlider>
#include <QTest>

namespace {

using TriggersAndLimits = OptionsFixture;
using settings::KeyValues;

// The expected section "Triggers": each value is the list position of the trigger's action,
// written as text, with "0" for [INACTIVE].
KeyValues triggerKeys(const char* a, const char* b, const char* c, const char* d)
{
    return {{"Trigger1", a}, {"Trigger2", b}, {"Trigger3", c}, {"Trigger4", d}};
}

// Each check runs with the dialog still open, so it covers both the file and the state in force
// without any help from the closing.
TEST_F(TriggersAndLimits, theTriggerButtonsAndEachChangeRewriteAllFourAssignments)
{
    shell::MainWindow& window = start();
    withOptions([&](options::Setup& setup) {
        options::TriggersTab& tab = setup.triggers();
        QStringList entries;
        for (int i = 0; i < tab.comboTrigger[2]->count(); ++i)
            entries << tab.comboTrigger[2]->itemText(i);
        EXPECT_EQ(entries, QStringList({"[INACTIVE]", "Start Record", "Stop Record", "Start Play", "Stop Play"}));
        // Opening the dialog writes nothing; the section appears with the first change.
        EXPECT_TRUE(section("Triggers").empty());

        // This button gives the triggers the four actions in list order, 1 to 4; the other one,
        // below, sets all four back to [INACTIVE].
        tab.btnTrigger[1]->click();
        EXPECT_EQ(section("Triggers"), triggerKeys("1", "2", "3", "4"));
        EXPECT_EQ(window.state().triggerActions, (std::array<std::int16_t, 4>{1, 2, 3, 4}));
        tab.btnTrigger[0]->click();
        EXPECT_EQ(section("Triggers"), triggerKeys("0", "0", "0", "0"));
        EXPECT_EQ(window.state().triggerActions, (std::array<std::int16_t, 4>{0, 0, 0, 0}));

        // The array counts from 0, so index 2 is Trigger3, and entry 4 is "Stop Play". The other
        // three keys are written too, although they did not change.
        tab.comboTrigger[2]->setCurrentIndex(4);
        EXPECT_EQ(section("Triggers"), triggerKeys("0", "0", "4", "0")) << "all four keys, in their order";
        EXPECT_EQ(window.state().triggerActions, (std::array<std::int16_t, 4>{0, 0, 4, 0}));
    });
}

TEST_F(TriggersAndLimits, aTriggerPressedWhileTheDialogIsOpenPerformsItsNewAction)
{
    if (!haveSoundServer())
        GTEST_SKIP() << "no private sound server: run the tests through scripts/test.sh";
    shell::MainWindow& window = start();
    // Made before any assignment changes, so the presses below show that the handler follows the
    // current actions and not those it started with.
    remote::TriggerHandler triggers(window.state().triggerActions, window);
    withOptions([&](options::Setup& setup) {
        options::TriggersTab& tab = setup.triggers();
        // onTrigger() counts the triggers from 1 and comboTrigger from 0: trigger 2 belongs to
        // comboTrigger[1].
        triggers.onTrigger(2);
        EXPECT_FALSE(window.captureControl().recording()) << "[INACTIVE] at first";
        tab.comboTrigger[1]->setCurrentIndex(1); // trigger 2: Start Record
        triggers.onTrigger(2);
        EXPECT_TRUE(window.captureControl().recording());
        EXPECT_TRUE(setup.isVisible()) << "a log started under the dialog leaves it open";
        tab.comboTrigger[3]->setCurrentIndex(2); // trigger 4: Stop Record
        runFor(600);
        triggers.onTrigger(4);
        EXPECT_FALSE(window.captureControl().recording());
    });
    // The first press, while the trigger was inactive, left no file behind; the only log is the
    // one started by the second press.
    EXPECT_EQ(logNames().size(), 1u);
    EXPECT_EQ(logNames()[0].size(), 26u) << "finished and named";
}

TEST_F(TriggersAndLimits, commandsFromOtherProgramsWorkWhileTheDialogIsOpen)
{
    if (!haveSoundServer())
        GTEST_SKIP() << "no private sound server: run the tests through scripts/test.sh";
    // Declared before the service and the client, so it is destroyed after both of them.
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << bus.error().toStdString();
    shell::MainWindow& window = start();
    remote::CommandBus service(window);
    ASSERT_TRUE(service.serve(bus.connect(), [] {}));
    QDBusConnection client = bus.connect();
    // Sends one command over the bus as another program would. An error reply has a different
    // message type, so a refused command fails here under its own name.
    const auto execute = [&](const QString& command) {
        QDBusMessage call = QDBusMessage::createMethodCall("org.veldoran.VELDORAN", "/VELDORAN", "org.veldoran.Dde",
                                                           "Execute");
        call << command;
        EXPECT_EQ(callWhileServing(client, call).type(), QDBusMessage::ReplyMessage) << command.toStdString();
    };
    withOptions([&](options::Setup&) {
        execute("STARTRECORD");
        EXPECT_TRUE(window.captureControl().recording());
        // The menu command is disabled at this point, and the check after withOptions() makes sure
        // that it comes back once the log has stopped and the dialog is gone.
        EXPECT_FALSE(window.setupAction()->isEnabled());
        runFor(600);
        execute("STOPRECORD");
        EXPECT_FALSE(window.captureControl().recording());
    });
    EXPECT_TRUE(window.setupAction()->isEnabled());
    ASSERT_EQ(logNames().size(), 1u);
    EXPECT_EQ(logNames()[0].size(), 26u);
}

// The arrows, pressed with the mouse where the style draws them.
void clickArrow(QScrollBar* bar, QStyle::SubControl arrow)
{
    // QScrollBar's own initStyleOption() is protected, so the option is filled by hand from the
    // public getters. It has to match the bar's real state, since the style works out the arrows'
    // places from it.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    option.subControls = QStyle::SC_All;
    const QRect rect = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, bar);
    // subControlRect() answers in the bar's own coordinates, which are also what mouseClick()
    // expects. One press and release moves the bar by one single step.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, rect.center());
}

// Two scales are in play: barValue() is the limit shown to the user, while value() is the scroll
// bar's own position and runs the opposite way, with its minimum at the top.
TEST_F(TriggersAndLimits, theLimitBarsRunTopDownFromTheirLargestValueAndTheirLabelsFollow)
{
    shell::MainWindow& window = start();
    withOptions([&](options::Setup& setup) {
        struct Bar {
            options::ReversedScrollBar* bar;
            QLabel* label;
            int lowest, highest, loaded;
        } bars[] = {{setup.timeLimits().scrMaxTime, setup.timeLimits().lblMaxTime, 1, 60, 60},
                    {setup.sizeLimits().scrReserve, setup.sizeLimits().lblReserve, 10, 100, 10}};
        for (const Bar& b : bars) {
            SCOPED_TRACE(b.bar->objectName().toStdString());
            // Only the current tab's bar is visible, and the arrows can be clicked only once the
            // bar is shown, hence the wait that follows.
            setup.SSTab1->setCurrentIndex(b.bar == bars[0].bar ? options::Setup::TimeLimits
                                                                 : options::Setup::SizeLimits);
            ASSERT_TRUE(runUntil([&] { return b.bar->isVisible(); }, 2000));
            EXPECT_EQ(b.bar->orientation(), Qt::Vertical);
            EXPECT_EQ(b.bar->barValue(), b.loaded);
            EXPECT_EQ(b.bar->sliderPosition(), b.bar->value());
            clickArrow(b.bar, QStyle::SC_ScrollBarSubLine); // the upper arrow
            // The time limit is loaded at its largest value, so the upper arrow leaves it at 60;
            // the reserve goes from 10 to 11.
            const int raised = std::min(b.loaded + 1, b.highest);
            EXPECT_EQ(b.bar->barValue(), raised);
            EXPECT_EQ(b.label->text(), QString::number(raised));
            clickArrow(b.bar, QStyle::SC_ScrollBarAddLine); // the lower arrow
            clickArrow(b.bar, QStyle::SC_ScrollBarAddLine);
            // Two steps down take the time limit from 60 to 58. The reserve would go from 11 to 9,
            // but stops at its smallest value, 10.
            EXPECT_EQ(b.bar->barValue(), std::max(raised - 2, b.lowest));
            EXPECT_EQ(b.label->text(), QString::number(b.bar->barValue()));

            b.bar->setBarValue(b.highest);
            clickArrow(b.bar, QStyle::SC_ScrollBarSubLine);
            EXPECT_EQ(b.bar->barValue(), b.highest) << "the upper arrow stops at the largest value";
            EXPECT_EQ(b.bar->value(), b.bar->minimum()) << "the largest value is at the top end";
            b.bar->setBarValue(b.lowest);
            clickArrow(b.bar, QStyle::SC_ScrollBarAddLine);
            EXPECT_EQ(b.bar->barValue(), b.lowest) << "the lower arrow stops at the smallest value";
            EXPECT_EQ(b.label->text(), QString::number(b.lowest));
            // A value out of range, here 61 or 101, is refused and not cut down to the largest
            // one: the bar stays where it was.
            EXPECT_FALSE(b.bar->setBarValue(b.highest + 1));
            EXPECT_EQ(b.bar->barValue(), b.lowest);
        }

        // The logger keeps its limits while the dialog is open.
        setup.timeLimits().scrMaxTime->setBarValue(15);
        setup.sizeLimits().scrReserve->setBarValue(35);
        setup.timeLimits().chkAutoDelete->setChecked(false);
        // The state still holds the loaded values and the file has no section yet, unlike the
        // triggers, which are saved at each change.
        EXPECT_EQ(window.state().maxTime, 60);
        EXPECT_EQ(window.state().reserve, 10);
        EXPECT_EQ(window.state().autoDelete, 1);
        EXPECT_TRUE(section("Limits").empty());
    }, Closing::CloseBox);
    // The close box applies and saves the limits as well; it does not discard them.
    EXPECT_EQ(window.state().maxTime, 15);
    EXPECT_EQ(window.state().reserve, 35);
    EXPECT_EQ(window.state().autoDelete, 0);
    EXPECT_EQ(section("Limits"), (KeyValues{{"MaxTime", "15"}, {"Reserve", "35"}, {"AutoDelete", "0"}}));
}

// Here the dialog is closed by "Done", the default of withOptions(), and the switch reaches the
// state and the file only then.
TEST_F(TriggersAndLimits, theTicksSwitchTakesEffectAtTheClosing)
{
    shell::MainWindow& window = start();
    withOptions([&](options::Setup& setup) {
        setup.recording().chkAudioClick->setChecked(true);
        EXPECT_EQ(window.state().audioClick, 0);
    });
    EXPECT_EQ(window.state().audioClick, 1);
    EXPECT_EQ(section("Audio"), (KeyValues{{"Click", "1"}}));
}

} // namespace
