#pragma once
// The joystick component Joystk1: the four trigger inputs, read from the Linux
// joystick devices (/dev/input/js*, the kernel's js_event records).
//
// Buttons 0 to 3 of any joystick are trigger inputs 1 to 4. trigger(input) is
// emitted once for each press; releases, axis movements, the kernel's initial
// state records (JS_EVENT_INIT) and buttons above 3 are ignored.
//
// Everything runs on the thread that owns the object (the user-interface
// thread) through its event loop: each open device has a socket notifier, and
// the device folder is watched for nodes that appear and disappear, so a
// joystick plugged in later is found, one that is unplugged is closed and
// forgotten, and it is found again when it comes back. With no joystick there
// is nothing to read and nothing runs: no timer, no polling.
//
// The program sets nothing on the component and reads nothing from it but the
// trigger signal; openDevices() is there for diagnostics and tests.

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <set>
#include <vector>

class QFileSystemWatcher;

namespace remote {

class Joystick : public QObject {
    Q_OBJECT
public:
    // Looks for js<number> nodes in deviceFolder at once and whenever the
    // folder changes. A folder that does not exist yet is waited for.
    explicit Joystick(QString deviceFolder = QStringLiteral("/dev/input"), QObject* parent = nullptr);
    ~Joystick() override;

    Joystick(const Joystick&) = delete;
    Joystick& operator=(const Joystick&) = delete;

    QString deviceFolder() const { return folder_; }
    // The paths of the joysticks that are open now, sorted.
    QStringList openDevices() const;

signals:
    // A trigger input (1 to 4) was pressed.
    void trigger(int input);

private:
    struct Device;

    void scan();
    void watchFolderOrAncestor();
    void openDevice(const QString& path);
    void readDevice(Device* device);
    // Closes the device and forgets it; `device` is invalid afterwards.
    void dropDevice(Device* device, const QString& why);
    void fire(const std::vector<int>& inputs);

    QString folder_;
    QFileSystemWatcher* watcher_ = nullptr;
    std::vector<std::unique_ptr<Device>> devices_;
    // Nodes that could not be opened, so the reason is written once and not
    // again at every change of the folder.
    std::set<QString> refused_;
    // Presses wait here while a trigger's action runs: an action may let
    // waiting events run, and a press read then is handled after it, in order.
    std::deque<int> pending_;
    bool firing_ = false;
};

} // namespace remote
