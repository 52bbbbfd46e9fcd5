#pragma once
// The buttons of the joysticks plugged in: every joystick device present is
// read, one plugged in later is found, and the presses and releases of their
// buttons are reported.
//
// What every backend guarantees:
//   - everything runs on the thread that owns the object, through its event
//     loop; with no joystick there is nothing to read and nothing runs (no
//     timer, no polling);
//   - buttonEvents() carries the button changes read at once from one device,
//     in the order the device sent them; a device's report of its state when
//     opened and its axis movements are not button changes and never come;
//   - a device that is unplugged, or whose node goes or is replaced, is closed
//     and forgotten, and is found again when it comes back; opening, refusing
//     and losing a device are each one line on the debug channel, and a device
//     refused stays refused silently until its node goes;
//   - the object may be destroyed by a slot of its own buttonEvents(): it
//     touches nothing of itself once it has emitted.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace joystick {

struct ButtonEvent {
    int button = 0;       // the device's numbering, 0 for the first
    bool pressed = false; // else released
};

class ButtonDevices : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The devices open now, sorted; for diagnostics and tests.
    virtual QStringList openDevices() const = 0;

signals:
    void buttonEvents(const std::vector<joystick::ButtonEvent>& events);
};

// Where the joystick device nodes are: $VELDORAN_JOYSTICK_DIR when it is set
// (for tests and benchmarks), else /dev/input.
QString deviceFolder();

// The Linux joystick devices: the js<number> nodes in folder, read as the
// kernel's js_event records. The folder is watched, and while it does not
// exist its nearest existing parent, so that it is found when it comes. The
// only place that names the Linux backend.
std::unique_ptr<ButtonDevices> openButtonDevices(const QString& folder);

} // namespace joystick
