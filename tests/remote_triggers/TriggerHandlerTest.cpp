// What each trigger does under each assignment, through a fake of the main
// window's operations that records the calls; and one press carried from a
// joystick node to those operations.

#include "core/ProgramState.h"
#include "remote/triggers/Joystick.h"
#include "remote/triggers/TriggerHandler.h"
#include "tests/remote_triggers/TestDevices.h"

#include <gtest/gtest.h>

#include <QObject>

#include <string>
#include <vector>

using namespace remote_test;

namespace {

// Logs each call as text in the order it came, so one comparison checks which operations ran, how
// often and in what sequence. playerCommand("play") becomes "player play".
class RecordingCommands : public remote::Commands {
public:
    void startRecord() override { calls.push_back("startRecord"); }
    void stopRecord() override { calls.push_back("stopRecord"); }
    void playerCommand(const QString& command) override { calls.push_back("player " + command.toStdString()); }

    std::vector<std::string> calls;
};

using Actions = std::array<std::int16_t, 4>;
using Calls = std::vector<std::string>;

// Input n selects actions[n - 1]; the inputs are sent in order to one handler, and calls is the
// complete log expected, so an unexpected extra call fails too.
struct Case {
    const char* what;
    Actions actions;
    std::vector<int> inputs;
    Calls calls;
};

// Worked example, actions {3, 0, 3, 2} with inputs 1, 3, 4, 1: input 1 finds 3 and plays, input 3
// finds 3 and plays, input 4 finds 2 and stops recording, input 1 plays again.
const Case kCases[] = {
    {"the defaults: start, stop, play, stop", {1, 2, 3, 4}, {1, 2, 3, 4},
     {"startRecord", "stopRecord", "player play", "player stop"}},
    {"the defaults in another order", {1, 2, 3, 4}, {4, 3, 2, 1},
     {"player stop", "player play", "stopRecord", "startRecord"}},
    {"all [INACTIVE]", {0, 0, 0, 0}, {1, 2, 3, 4}, {}},
    {"one [INACTIVE] among the defaults", {1, 0, 3, 4}, {2, 1, 2}, {"startRecord"}},
    {"two triggers with the same action both perform it", {3, 0, 3, 2}, {1, 3, 4, 1},
     {"player play", "player play", "stopRecord", "player play"}},
    {"each event acts once", {1, 2, 3, 4}, {3, 3, 3}, {"player play", "player play", "player play"}},
    {"codes no action has", {5, -1, 32767, -32768}, {1, 2, 3, 4}, {}},
    {"inputs out of range", {1, 2, 3, 4}, {0, 5, -1, 100}, {}},
};

TEST(TriggerHandler, eachTriggerPerformsItsAssignedAction)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        core::ProgramState state;
        state.triggerActions = c.actions;
        RecordingCommands commands;
        remote::TriggerHandler handler(state.triggerActions, commands);
        for (int input : c.inputs)
            handler.onTrigger(input);
        EXPECT_EQ(commands.calls, c.calls);
    }
}

TEST(TriggerHandler, changedAssignmentAppliesToTheVeryNextEvent)
{
    core::ProgramState state;
    state.triggerActions = {1, 2, 3, 4};
    RecordingCommands commands;
    remote::TriggerHandler handler(state.triggerActions, commands);

    handler.onTrigger(1);
    // The handler is not rebuilt after this write, so it has to look at the state's own array on
    // each event; one working from a copy would log startRecord again.
    state.triggerActions[0] = core::TriggerStopPlay;
    handler.onTrigger(1);
    // Sets all four assignments to 0, so the next two events must leave no entry in the log.
    state.triggerActions = {};
    handler.onTrigger(1);
    handler.onTrigger(4);
    state.triggerActions[3] = core::TriggerStartRecord;
    handler.onTrigger(4);
    EXPECT_EQ(commands.calls, (Calls{"startRecord", "player stop", "startRecord"}));
}

TEST(TriggerHandler, pressOnAJoystickPerformsTheAssignedAction)
{
    DeviceFolder devices;
    devices.add("js0");
    core::ProgramState state;
    // Buttons count from 0 and inputs from 1: button 0 is input 1 with action 0 and does nothing,
    // button 2 is input 3 with action 4, "player stop", and button 3 is input 4 with action 2,
    // "stopRecord".
    state.triggerActions = {0, 0, 4, 2};
    RecordingCommands commands;
    remote::TriggerHandler handler(state.triggerActions, commands);
    // Has to exist before the FakeStick below, whose constructor waits for a reader on js0. Being
    // declared after the handler, it is also destroyed first, so the lambda's reference stays
    // valid.
    remote::Joystick joystick(devices.path());
    QObject::connect(&joystick, &remote::Joystick::trigger, [&](int input) { handler.onTrigger(input); });

    FakeStick writer(devices.node("js0"));
    ASSERT_TRUE(writer.isOpen());
    writer.send({press(0), release(0), press(2), release(2), press(3), release(3)});
    // Waits for two calls, then compares the whole log: a release that acted like a press would
    // put a second "player stop" in it.
    ASSERT_TRUE(waitUntil([&] { return commands.calls.size() >= 2; }));
    EXPECT_EQ(commands.calls, (Calls{"player stop", "stopRecord"}));
}

} // namespace
