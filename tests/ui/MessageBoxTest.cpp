// Offscreen, with no presenter installed, a message box is not waited for: it
// takes its default button at once and says what it would have shown.

#include "platform/debug/DebugOutput.h"
#include "ui/MessageBox.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

namespace {

TEST(MessageBoxOffscreen, takesTheDefaultButtonAndSaysTheBoxAsAWarning)
{
    // On a platform with a display the boxes below would be modal and hang the run, so the test
    // stops here.
    ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
    const struct {
        ui::MessageButtons buttons;
        ui::MessageResult answer;
        const char* said;
    } cases[] = {
        {ui::MessageButtons::Ok, ui::MessageResult::Ok, "answered OK"},
        {ui::MessageButtons::OkCancel, ui::MessageResult::Ok, "answered OK"},
        {ui::MessageButtons::YesNo, ui::MessageResult::Yes, "answered Yes"},
        {ui::MessageButtons::YesNoCancel, ui::MessageResult::Yes, "answered Yes"},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so that the count of one warning covers this box alone.
        debug::ScopedCapture debugLines;
        EXPECT_EQ(ui::showMessageBox({"NO MORE SPACE", "You must delete\nsome log files.", ui::MessageIcon::Stop, c.buttons}),
                  c.answer);
        const auto warnings = debugLines.warnings();
        ASSERT_EQ(warnings.size(), 1u);
        // The line break in the text is expected as a space, which keeps the whole box on one line
        // of the debug channel.
        EXPECT_EQ(warnings[0], std::string("Message box \"NO MORE SPACE\": You must delete some log files. (") + c.said +
                                   ": no display)\n");
    }
}

TEST(MessageBoxOffscreen, aPresenterStillAnswersInstead)
{
    // The presenter belongs to the whole process, so the previous one is put back at the end;
    // otherwise later tests would be answered No. The checks between are EXPECTs, which let the
    // test reach that line.
    const ui::MessageBoxPresenter previous =
        ui::setMessageBoxPresenter([](const ui::MessageBoxRequest&) { return ui::MessageResult::No; });
    debug::ScopedCapture debugLines;
    EXPECT_EQ(ui::showMessageBox({"Confirm Log Delete", "Sure?", ui::MessageIcon::Question, ui::MessageButtons::YesNo}),
              ui::MessageResult::No);
    // With a presenter answering, nothing goes to the debug channel.
    EXPECT_TRUE(debugLines.lines().empty());
    ui::setMessageBoxPresenter(previous);
}

} // namespace
