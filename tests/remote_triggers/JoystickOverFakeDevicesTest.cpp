// The joystick component over fake devices, where the test decides which
// events arrive as one read and when: a FIFO's reads follow the kernel's
// buffering, not the test.

#include "platform/joystick/testing/FakeButtonDevices.h"
#include "remote/triggers/Joystick.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using joystick::ButtonEvent;

constexpr ButtonEvent press(int button) { return {button, true}; }
constexpr ButtonEvent release(int button) { return {button, false}; }

TEST(JoystickOverFakeDevices, pressesReadDuringAnActionWaitForThoseReadBeforeThem)
{
    auto owned = std::make_unique<joystick::FakeButtonDevices>();
    joystick::FakeButtonDevices& devices = *owned;
    devices.plugIn("js1");
    devices.plugIn("js0");
    remote::Joystick component(std::move(owned));
    EXPECT_EQ(component.openDevices(), (QStringList{"js0", "js1"}));

    // The first action lets waiting events run, as starting a log does; a
    // read from the other joystick comes in meanwhile.
    std::vector<std::string> steps;
    QObject::connect(&component, &remote::Joystick::trigger, [&](int input) {
        steps.push_back("begin " + std::to_string(input));
        if (input == 1) {
            EXPECT_TRUE(devices.send("js1", {press(3), release(3), press(1)}));
        }
        steps.push_back("end " + std::to_string(input));
    });
    ASSERT_TRUE(devices.send("js0", {press(0), release(0), press(4), press(2)}));
    EXPECT_EQ(steps, (std::vector<std::string>{"begin 1", "end 1", "begin 3", "end 3", "begin 4", "end 4",
                                               "begin 2", "end 2"}));

    devices.unplug("js1");
    EXPECT_EQ(component.openDevices(), QStringList{"js0"});
    EXPECT_FALSE(devices.send("js1", {press(0)}));
    EXPECT_EQ(steps.size(), 8u);
}

} // namespace
