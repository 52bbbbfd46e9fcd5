#pragma once
// Joystick devices that a test plugs in, unplugs and presses by hand.
//
// It keeps the contract of ButtonDevices.h, except that nothing is read from
// any device and nothing goes to the debug channel: events come only from
// send(), on the calling thread, which is the thread that owns the object.
// What a test controls that real nodes cannot: exactly which events arrive
// together as one read, and when, down to inside a slot of the receiver.

#include "platform/joystick/ButtonDevices.h"

#include <vector>

namespace joystick {

class FakeButtonDevices final : public ButtonDevices {
public:
    using ButtonDevices::ButtonDevices;

    void plugIn(const QString& name);
    void unplug(const QString& name);
    // Reports events as read at once from the device `name`; false, reporting
    // nothing, when that device is not plugged in. May destroy this object
    // (through the receiver), so nothing of it is used after.
    bool send(const QString& name, const std::vector<ButtonEvent>& events);

    QStringList openDevices() const override;

private:
    QStringList plugged_;
};

} // namespace joystick
