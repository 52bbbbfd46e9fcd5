#pragma once
// The joystick component Joystk1: the four trigger inputs, read from the
// joysticks' buttons (platform/joystick).
//
// Buttons 0 to 3 of any joystick are trigger inputs 1 to 4. trigger(input) is
// emitted once for each press; releases, buttons above 3 and whatever else the
// devices report not being a button change are ignored.
//
// Everything runs on the thread that owns the object (the user-interface
// thread) through its event loop, as the devices do: a joystick plugged in
// later is found, one that is unplugged is closed and forgotten, and it is
// found again when it comes back. With no joystick nothing runs.
//
// The program sets nothing on the component and reads nothing from it but the
// trigger signal; openDevices() is there for diagnostics and tests.

#include "platform/joystick/ButtonDevices.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <vector>

namespace remote {

class Joystick : public QObject {
    Q_OBJECT
public:
    // Reads the joysticks whose nodes are in deviceFolder, found at once and
    // whenever the folder changes. A folder that does not exist yet is waited
    // for.
    explicit Joystick(const QString& deviceFolder = joystick::deviceFolder(), QObject* parent = nullptr);
    // Reads the given devices.
    explicit Joystick(std::unique_ptr<joystick::ButtonDevices> devices, QObject* parent = nullptr);

    Joystick(const Joystick&) = delete;
    Joystick& operator=(const Joystick&) = delete;

    // The paths of the joysticks that are open now, sorted.
    QStringList openDevices() const;

signals:
    // A trigger input (1 to 4) was pressed.
    void trigger(int input);

private:
    void read(const std::vector<joystick::ButtonEvent>& events);
    void fire(const std::vector<int>& inputs);

    std::unique_ptr<joystick::ButtonDevices> devices_;
    // Presses wait here while a trigger's action runs: an action may let
    // waiting events run, and a press read then is handled after it, in order.
    std::deque<int> pending_;
    bool firing_ = false;
};

} // namespace remote
