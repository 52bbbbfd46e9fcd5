/*
 * Turns each batch of button changes into trigger numbers in read(), which fire() queues and emits
 * one at a time, so a batch that arrives during an emit joins the queue instead of overtaking it.
 */
#include "remote/triggers/Joystick.h"

#include <QPointer>

#include <utility>

namespace remote {

namespace {

constexpr int kTriggerButtons = 4;

} // namespace

Joystick::Joystick(const QString& deviceFolder, QObject* parent)
    : Joystick(joystick::openButtonDevices(deviceFolder), parent)
{
}

Joystick::Joystick(std::unique_ptr<joystick::ButtonDevices> devices, QObject* parent)
    : QObject(parent)
    , devices_(std::move(devices))
{
    connect(devices_.get(), &joystick::ButtonDevices::buttonEvents, this, &Joystick::read);
}

QStringList Joystick::openDevices() const
{
    return devices_->openDevices();
}

void Joystick::read(const std::vector<joystick::ButtonEvent>& events)
{
    std::vector<int> presses;
    for (const joystick::ButtonEvent& event : events) {
        if (event.pressed && event.button >= 0 && event.button < kTriggerButtons)
            presses.push_back(event.button + 1);
    }
    fire(presses);
}

void Joystick::fire(const std::vector<int>& inputs)
{
    // With 1 being handled and 2 waiting, a nested press of 3 makes the queue 2, 3.
    pending_.insert(pending_.end(), inputs.begin(), inputs.end());
    if (firing_)
        return; // the outer call goes on with these once its action has ended
    firing_ = true;
    // A slot may delete this object during the emit; pending_ and firing_ are then gone, so the
    // loop must leave without touching either.
    const QPointer<Joystick> alive(this);
    while (!pending_.empty()) {
        const int input = pending_.front();
        pending_.pop_front();
        emit trigger(input);
        if (!alive)
            return;
    }
    firing_ = false;
}

} // namespace remote
