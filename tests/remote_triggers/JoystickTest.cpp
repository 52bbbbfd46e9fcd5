// The joystick component over the Linux joystick devices, read from FIFOs that
// carry the kernel's js_event records: which records fire which trigger, and
// joysticks that come and go.

#include "remote/triggers/Joystick.h"
#include "tests/remote_triggers/TestDevices.h"

#include "platform/debug/DebugOutput.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

using namespace remote_test;

namespace {

// Runs the component on a folder of FIFOs and collects what it fires. A test prepares the folder,
// calls start(), writes records through a FakeStick and waits until the triggers have come in.
// Button n fires trigger n + 1, so press(0) shows up in fired as 1. Waiting is needed throughout,
// since records and folder changes reach the component only as events.
class JoystickTest : public ::testing::Test {
protected:
    // Starts the component on the folder as it is now and records its triggers.
    void start(const QString& folder)
    {
        // The component is built here and not with the fixture, so a test can choose what it finds
        // at its start.
        stick_ = std::make_unique<remote::Joystick>(folder);
        QObject::connect(stick_.get(), &remote::Joystick::trigger, [this](int input) { fired.push_back(input); });
    }
    void start() { start(devices.path()); }
    remote::Joystick& joystick() { return *stick_; }

    bool isOpen(const QString& name) { return joystick().openDevices().contains(devices.node(name)); }
    // Waits for at least count triggers. Tests compare the whole vector afterwards, which catches
    // wrong or surplus ones that have arrived.
    bool waitForFired(std::size_t count)
    {
        return waitUntil([&] { return fired.size() >= count; });
    }
    // Sends a press of button 0 behind whatever was sent before and waits for
    // its trigger: everything earlier on that FIFO has been handled by then.
    void sendMarker(const FakeStick& writer)
    {
        writer.send({press(0)});
        // Looks only at the last trigger, so fired must not already end in 1: callers that loop
        // clear it first, or a marker from the round before would end the wait at once.
        ASSERT_TRUE(waitUntil([&] { return !fired.empty() && fired.back() == 1; }));
    }
    // Searches for the text anywhere in a line, so whatever else the line holds does not matter.
    bool debugLineSaid(const std::string& text) const
    {
        const auto lines = capture.lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    std::string said(const QString& name, const char* what) const
    {
        return "Joystick " + devices.node(name).toStdString() + " " + what;
    }

    // Members are destroyed in reverse order: the component goes first, while the vector its
    // triggers are written to, its folder and the capture of its debug lines still exist.
    debug::ScopedCapture capture;
    DeviceFolder devices;
    std::vector<int> fired;
    std::unique_ptr<remote::Joystick> stick_;
};

TEST_F(JoystickTest, pressesOfButtonsZeroToThreeFireTriggersOneToFourOnceEach)
{
    devices.add("js0");
    start();
    FakeStick writer(devices.node("js0"));
    ASSERT_TRUE(writer.isOpen());

    writer.send({press(0), release(0), press(1), release(1)});
    writer.send({press(2), release(2)});
    // Button 0 is pressed a second time to show that a button fires again after its release. That
    // makes five presses among nine records.
    writer.send({press(3), release(3), press(0)});
    ASSERT_TRUE(waitForFired(5));
    EXPECT_EQ(fired, (std::vector<int>{1, 2, 3, 4, 1}));
}

TEST_F(JoystickTest, recordsThatAreNoPressFireNothing)
{
    struct Case {
        const char* what;
        js_event event;
    };
    // Each record misses one condition of a trigger: a button record, not an initial state, with a
    // value that means pressed and a number from 0 to 3. Axis 3, for example, would fire trigger 4
    // if the type were ignored.
    const Case cases[] = {
        {"release of button 0", release(0)},
        {"initial state: button 1 held", record(JS_EVENT_BUTTON | JS_EVENT_INIT, 1, 1)},
        {"initial state: button 2 up", record(JS_EVENT_BUTTON | JS_EVENT_INIT, 2, 0)},
        {"axis 0 to the end", record(JS_EVENT_AXIS, 0, 32767)},
        {"axis 3 back, numbered like a trigger button", record(JS_EVENT_AXIS, 3, -32767)},
        {"initial state of an axis", record(JS_EVENT_AXIS | JS_EVENT_INIT, 1, 1)},
        {"press of button 4", press(4)},
        {"press of button 7", press(7)},
        {"press of button 255", press(255)},
        {"unknown record type", record(0x10, 0, 1)},
    };
    devices.add("js0");
    start();
    FakeStick writer(devices.node("js0"));
    ASSERT_TRUE(writer.isOpen());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fired.clear();
        writer.send({c.event});
        sendMarker(writer);
        // Only the marker's own trigger may be there. Had the record fired 4, this would be {4,
        // 1}.
        EXPECT_EQ(fired, std::vector<int>{1});
    }
}

TEST_F(JoystickTest, recordSplitAcrossWritesFiresOnce)
{
    // Where the bytes of press(2), press(3) are cut into two writes.
    const std::size_t cuts[] = {1, 4, 7, 8, 9, 12, 15};
    devices.add("js0");
    start();
    FakeStick writer(devices.node("js0"));
    ASSERT_TRUE(writer.isOpen());
    // A js_event takes 8 bytes: time in 0 to 3, value in 4 and 5, type in 6, number in 7. Cuts 1,
    // 4 and 7 therefore split the first record, 8 falls between the two, and 9, 12 and 15 split
    // the second.
    const js_event two[] = {press(2), press(3)};
    const auto* bytes = reinterpret_cast<const unsigned char*>(two);
    for (std::size_t cut : cuts) {
        SCOPED_TRACE("cut after byte " + std::to_string(cut));
        fired.clear();
        ASSERT_EQ(writer.sendBytes(bytes, cut), 0);
        // Without this wait both parts could be taken in one read, and nothing would have been
        // split.
        ASSERT_TRUE(writer.waitUntilRead()); // the component holds the first part
        ASSERT_EQ(writer.sendBytes(bytes + cut, sizeof two - cut), 0);
        sendMarker(writer);
        // The rounds share one FIFO and one component, so a byte lost or kept too long would also
        // shift the records of the next round.
        EXPECT_EQ(fired, (std::vector<int>{3, 4, 1}));
    }
}

TEST_F(JoystickTest, everyJoystickIsReadAndAPressOnAnyFires)
{
    devices.add("js0");
    devices.add("js1");
    start();
    EXPECT_EQ(joystick().openDevices(), (QStringList{devices.node("js0"), devices.node("js1")}));
    FakeStick first(devices.node("js0"));
    FakeStick second(devices.node("js1"));
    ASSERT_TRUE(first.isOpen() && second.isOpen());

    // Separate FIFOs have no order between them, so each press is waited for before the next is
    // sent.
    second.send({press(2)});
    ASSERT_TRUE(waitForFired(1));
    first.send({press(3)});
    ASSERT_TRUE(waitForFired(2));
    second.send({press(3)});
    ASSERT_TRUE(waitForFired(3));
    // Button 3 gives trigger 4 on either joystick: the number depends on the button, not on the
    // device.
    EXPECT_EQ(fired, (std::vector<int>{3, 4, 4}));
}

TEST_F(JoystickTest, joystickPluggedInAfterStartIsFound)
{
    start();
    EXPECT_TRUE(joystick().openDevices().isEmpty());

    devices.add("js0");
    ASSERT_TRUE(waitUntil([&] { return isOpen("js0"); }));
    EXPECT_TRUE(debugLineSaid(said("js0", "opened")));
    FakeStick writer(devices.node("js0"));
    ASSERT_TRUE(writer.isOpen());
    writer.send({press(1)});
    ASSERT_TRUE(waitForFired(1));
    EXPECT_EQ(fired, std::vector<int>{2});
}

TEST_F(JoystickTest, joystickThatEndsIsDroppedAndANewOneIsFoundAgain)
{
    devices.add("js0");
    start();
    // Held by pointer so that a second writer can take its place after the first is closed.
    auto writer = std::make_unique<FakeStick>(devices.node("js0"));
    ASSERT_TRUE(writer->isOpen());
    writer->send({press(0)});
    writer->close(); // the reader sees the press, then the end of the device
    ASSERT_TRUE(waitUntil([&] { return !isOpen("js0"); }));
    // No further wait is needed: the press lies before the end of the device in the FIFO, so it
    // was handled before the device was dropped.
    EXPECT_EQ(fired, std::vector<int>{1});
    EXPECT_TRUE(debugLineSaid(said("js0", "went away (closed)")));

    devices.remove("js0");
    devices.add("js0");
    ASSERT_TRUE(waitUntil([&] { return isOpen("js0"); }));
    writer = std::make_unique<FakeStick>(devices.node("js0"));
    ASSERT_TRUE(writer->isOpen());
    writer->send({press(3)});
    // fired still holds the first press, so the second trigger brings the count to two.
    ASSERT_TRUE(waitForFired(2));
    EXPECT_EQ(fired, (std::vector<int>{1, 4}));
}

TEST_F(JoystickTest, joystickWhoseNodeIsRemovedIsClosedAndForgotten)
{
    devices.add("js0");
    devices.add("js1");
    start();
    FakeStick gone(devices.node("js0"));
    FakeStick staying(devices.node("js1"));
    ASSERT_TRUE(gone.isOpen() && staying.isOpen());

    // The writer keeps its end open, so the reader meets no end of data. Only the change in the
    // folder can tell the component that the joystick is gone.
    devices.remove("js0");
    ASSERT_TRUE(waitUntil([&] { return !isOpen("js0"); }));
    EXPECT_TRUE(debugLineSaid(said("js0", "went away (removed)")));
    // The component no longer holds the device: nobody reads what it sends.
    const js_event event = press(2);
    // Writing to a FIFO that no process has open for reading fails with EPIPE, which shows that
    // the descriptor was closed and not just dropped from the list.
    EXPECT_EQ(gone.sendBytes(&event, sizeof event), EPIPE);

    staying.send({press(1)});
    ASSERT_TRUE(waitForFired(1));
    EXPECT_EQ(fired, std::vector<int>{2});
}

TEST_F(JoystickTest, nodeReplacedUnderTheSameNameIsReopened)
{
    devices.add("js0");
    start();
    // The old writer stays open to the end, so the component cannot learn of the change from the
    // old device ending.
    FakeStick old(devices.node("js0"));
    ASSERT_TRUE(old.isOpen());

    // The two changes may reach the component as one: the name is the same,
    // but the node is another.
    devices.remove("js0");
    devices.add("js0");
    FakeStick replacement(devices.node("js0"));
    ASSERT_TRUE(replacement.isOpen());
    replacement.send({press(2)});
    ASSERT_TRUE(waitForFired(1));
    // The press went into the new FIFO, so a component still reading the old one would never fire.
    EXPECT_EQ(fired, std::vector<int>{3});
    EXPECT_EQ(joystick().openDevices(), QStringList{devices.node("js0")});
}

TEST_F(JoystickTest, emptyFolderOpensNothingAndSaysNothing)
{
    start();
    EXPECT_TRUE(joystick().openDevices().isEmpty());
    // Having no joystick is an ordinary state and is not reported.
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_TRUE(fired.empty());
}

TEST_F(JoystickTest, onlyNodesNamedJsAndANumberAreJoysticks)
{
    start();
    // Added after the start, so these names are judged when the folder changes. Each comes near
    // the pattern: no number, letters for a number, something after it or something before it.
    for (const char* name : {"event0", "mouse0", "js", "jsx", "js0.old", "xjs0"})
        devices.add(name);
    devices.add("js12"); // the last change: once it is open, the others have been seen
    ASSERT_TRUE(waitUntil([&] { return isOpen("js12"); }));
    EXPECT_EQ(joystick().openDevices(), QStringList{devices.node("js12")});
    // The one line is for js12 being opened: the other names are passed over without a refusal.
    EXPECT_EQ(capture.lines().size(), 1u);
}

TEST_F(JoystickTest, nodeThatIsNoDeviceIsRefusedWithOneLine)
{
    // The name fits the pattern, so the file is turned down for what it is, not for its name.
    QFile plain(devices.node("js3"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("not a joystick");
    plain.close();
    start();
    EXPECT_TRUE(joystick().openDevices().isEmpty());
    const std::string refusal = said("js3", "cannot be opened (not a device)");
    EXPECT_TRUE(debugLineSaid(refusal));

    devices.add("js4"); // the folder changes, and js3 is looked at again
    ASSERT_TRUE(waitUntil([&] { return isOpen("js4"); }));
    const auto lines = capture.lines();
    // Exactly one, though the file was met twice: a refusal is not repeated while the same file
    // stays there.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.find(refusal) != std::string::npos; }),
              1);
    EXPECT_EQ(joystick().openDevices(), QStringList{devices.node("js4")});
}

TEST_F(JoystickTest, missingFolderIsWaitedForAndFoundWhenItComes)
{
    // This is only a path inside the test's folder; nothing exists there yet.
    const QString folder = devices.node("input");
    start(folder);
    EXPECT_TRUE(joystick().openDevices().isEmpty());
    EXPECT_TRUE(capture.lines().empty());

    // The second round shows that the component goes back to waiting after a folder it was reading
    // has vanished.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "folder created" : "folder created again");
        ASSERT_TRUE(QDir().mkdir(folder));
        devices.add("input/js0");
        ASSERT_TRUE(waitUntil([&] { return joystick().openDevices() == QStringList{folder + "/js0"}; }));
        {
            FakeStick writer(folder + "/js0");
            ASSERT_TRUE(writer.isOpen());
            fired.clear();
            // Round 0 presses button 0 for trigger 1 and round 1 presses button 1 for trigger 2,
            // so a late trigger of the first round cannot pass for the second.
            writer.send({press(round)});
            ASSERT_TRUE(waitForFired(1));
            EXPECT_EQ(fired, std::vector<int>{round + 1});
        }
        // The whole folder goes, as it may when the last input device does.
        devices.remove("input/js0");
        // rmdir removes only an empty folder, so the node has to go first.
        ASSERT_TRUE(QDir().rmdir(folder));
        // The device must be forgotten before the next round, or the wait for it there would
        // succeed on the old entry.
        ASSERT_TRUE(waitUntil([&] { return joystick().openDevices().isEmpty(); }));
    }
}

TEST_F(JoystickTest, pressReadWhileAnActionRunsIsHandledAfterIt)
{
    devices.add("js0");
    start();
    FakeStick writer(devices.node("js0"));
    ASSERT_TRUE(writer.isOpen());
    // The first action lets waiting events run, as starting a log does; the
    // press that arrives meanwhile must wait for the action to end.
    std::vector<std::string> steps;
    // This slot runs after the one connected in start(), so a trigger is in fired before its begin
    // is noted.
    QObject::connect(&joystick(), &remote::Joystick::trigger, [&](int input) {
        steps.push_back("begin " + std::to_string(input));
        // Only the first action sends. If the second did too, each press would bring on another.
        if (input == 1) {
            writer.send({press(1)});
            EXPECT_TRUE(writer.waitUntilRead());
        }
        steps.push_back("end " + std::to_string(input));
    });
    writer.send({press(0)});
    ASSERT_TRUE(waitForFired(2));
    // Handled at once instead of afterwards, the second press would give begin 1, begin 2, end 2,
    // end 1.
    EXPECT_EQ(steps, (std::vector<std::string>{"begin 1", "end 1", "begin 2", "end 2"}));
}

TEST_F(JoystickTest, componentDestroyedByAnActionStopsCleanly)
{
    devices.add("js0");
    devices.add("js1");
    start();
    FakeStick writer(devices.node("js0"));
    ASSERT_TRUE(writer.isOpen());
    bool destroyed = false;
    QObject::connect(&joystick(), &QObject::destroyed, [&] { destroyed = true; });
    // Connected after the recording slot, so the trigger is noted before the component goes. From
    // then on stick_ is empty and joystick() must not be used.
    QObject::connect(&joystick(), &remote::Joystick::trigger, [&] { stick_.reset(); });
    // All three presses go out together, so two may already have been read when the first action
    // destroys the component. They must be given up: the result is {1}, not {1, 2, 3}.
    writer.send({press(0), press(1), press(2)});
    ASSERT_TRUE(waitUntil([&] { return destroyed; }));
    EXPECT_EQ(fired, std::vector<int>{1});
    // Its devices are closed: nobody reads the FIFO any more.
    const js_event event = press(0);
    EXPECT_EQ(writer.sendBytes(&event, sizeof event), EPIPE);
}

} // namespace
