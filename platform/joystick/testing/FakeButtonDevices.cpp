/*
 * A list of plugged-in names decides whether a sent batch is emitted; plugging and unplugging
 * change only that list and emit nothing.
 */
#include "platform/joystick/testing/FakeButtonDevices.h"

namespace joystick {

void FakeButtonDevices::plugIn(const QString& name)
{
    // Keeps names unique, so openDevices() lists a device plugged in twice once.
    if (!plugged_.contains(name))
        plugged_ << name;
}

void FakeButtonDevices::unplug(const QString& name)
{
    plugged_.removeAll(name);
}

bool FakeButtonDevices::send(const QString& name, const std::vector<ButtonEvent>& events)
{
    if (!plugged_.contains(name))
        return false;
    // An empty batch for a plugged-in device emits nothing yet still returns true.
    if (!events.empty())
        emit buttonEvents(events);
    return true;
}

QStringList FakeButtonDevices::openDevices() const
{
    QStringList names = plugged_;
    names.sort();
    return names;
}

} // namespace joystick
