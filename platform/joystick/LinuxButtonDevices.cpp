// The Linux joystick devices: /dev/input/js* (or the folder asked for), read
// through socket notifiers, the folder watched for nodes that come and go.

#include "platform/joystick/ButtonDevices.h"

#include "platform/debug/DebugOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <linux/joystick.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace joystick {

namespace {

// Bounds the work of one notification, so a device that floods cannot hold the
// event loop; the notifier fires again while data is left.
constexpr int kReadsPerNotification = 8;

bool isJoystickNodeName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^js[0-9]+$"));
    return pattern.match(name).hasMatch();
}

// "Logitech Gamepad, 11 buttons" from the driver, or empty for a node that is
// not a joystick driver's (a FIFO standing in for one).
std::string describe(int fd)
{
    char name[128] = {};
    unsigned char buttons = 0;
    if (::ioctl(fd, JSIOCGNAME(sizeof name - 1), name) < 0)
        return {};
    std::string text = " (" + std::string(name);
    if (::ioctl(fd, JSIOCGBUTTONS, &buttons) >= 0)
        text += ", " + std::to_string(buttons) + " buttons";
    return text + ")";
}

class LinuxButtonDevices final : public ButtonDevices {
public:
    explicit LinuxButtonDevices(const QString& folder);
    ~LinuxButtonDevices() override;

    QStringList openDevices() const override;

private:
    struct Device {
        QString path;
        int fd = -1;
        dev_t fileSystem = 0;
        ino_t inode = 0;
        QSocketNotifier* notifier = nullptr;
        QByteArray partial; // the start of a record whose rest has not been read yet
    };

    void scan();
    void watchFolderOrAncestor();
    void openDevice(const QString& path);
    void readDevice(Device* device);
    // Closes the device and forgets it; `device` is invalid afterwards.
    void dropDevice(Device* device, const QString& why);

    QString folder_;
    QFileSystemWatcher* watcher_ = nullptr;
    std::vector<std::unique_ptr<Device>> devices_;
    // Nodes that could not be opened, so the reason is written once and not
    // again at every change of the folder.
    std::set<QString> refused_;
};

LinuxButtonDevices::LinuxButtonDevices(const QString& folder)
    : folder_(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))
    , watcher_(new QFileSystemWatcher(this))
{
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { scan(); });
    scan();
}

LinuxButtonDevices::~LinuxButtonDevices()
{
    for (const auto& device : devices_) {
        device->notifier->setEnabled(false);
        ::close(device->fd);
    }
}

QStringList LinuxButtonDevices::openDevices() const
{
    QStringList paths;
    for (const auto& device : devices_)
        paths << device->path;
    paths.sort();
    return paths;
}

void LinuxButtonDevices::scan()
{
    watchFolderOrAncestor();

    QStringList present;
    const QDir dir(folder_);
    if (dir.exists()) {
        const auto names = dir.entryList({QStringLiteral("js*")}, QDir::System | QDir::Files | QDir::Hidden);
        for (const QString& name : names) {
            if (isJoystickNodeName(name))
                present << dir.filePath(name);
        }
    }

    // A node that is gone, or was replaced by another under the same name, no
    // longer leads to the device that is open.
    for (std::size_t i = 0; i < devices_.size();) {
        Device* device = devices_[i].get();
        struct stat node {};
        const QByteArray path = QFile::encodeName(device->path);
        if (::stat(path.constData(), &node) != 0 || node.st_dev != device->fileSystem || node.st_ino != device->inode)
            dropDevice(device, QStringLiteral("removed"));
        else
            ++i;
    }

    for (auto it = refused_.begin(); it != refused_.end();)
        it = present.contains(*it) ? std::next(it) : refused_.erase(it);

    for (const QString& path : present) {
        const bool open = std::any_of(devices_.begin(), devices_.end(),
                                      [&](const auto& device) { return device->path == path; });
        if (!open)
            openDevice(path);
    }
}

// Watches the device folder, or while it does not exist its nearest existing
// ancestor, so that the folder's creation leads to a scan as well.
void LinuxButtonDevices::watchFolderOrAncestor()
{
    QString target = folder_;
    while (!QFileInfo(target).isDir()) {
        const QString parent = QFileInfo(target).absolutePath();
        if (parent == target)
            break;
        target = parent;
    }
    const QStringList watched = watcher_->directories();
    if (watched == QStringList{target})
        return;
    if (!watched.isEmpty())
        watcher_->removePaths(watched);
    if (!watcher_->addPath(target))
        debug::write("Joystick folder " + target.toStdString() +
                        " cannot be watched; joysticks plugged in later are not found\n");
}

void LinuxButtonDevices::openDevice(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat node {};
    std::string problem;
    if (fd < 0)
        problem = std::strerror(errno);
    else if (::fstat(fd, &node) != 0)
        problem = std::strerror(errno);
    else if (!S_ISCHR(node.st_mode) && !S_ISFIFO(node.st_mode))
        problem = "not a device";

    if (!problem.empty()) {
        if (fd >= 0)
            ::close(fd);
        if (refused_.insert(path).second)
            debug::write("Joystick " + path.toStdString() + " cannot be opened (" + problem + ")\n");
        return;
    }
    refused_.erase(path);

    auto device = std::make_unique<Device>();
    device->path = path;
    device->fd = fd;
    device->fileSystem = node.st_dev;
    device->inode = node.st_ino;
    device->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    Device* raw = device.get();
    connect(device->notifier, &QSocketNotifier::activated, this, [this, raw] { readDevice(raw); });
    devices_.push_back(std::move(device));
    debug::write("Joystick " + path.toStdString() + " opened" + describe(fd) + "\n");
}

void LinuxButtonDevices::readDevice(Device* device)
{
    std::vector<ButtonEvent> events;
    QString gone;
    char buffer[64 * sizeof(js_event)];
    for (int round = 0; round < kReadsPerNotification && gone.isEmpty(); ++round) {
        const ssize_t count = ::read(device->fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                gone = errno == ENODEV ? QStringLiteral("unplugged") : QString::fromLocal8Bit(std::strerror(errno));
            break;
        }
        if (count == 0) {
            gone = QStringLiteral("closed");
            break;
        }
        device->partial.append(buffer, count);
        qsizetype used = 0;
        while (device->partial.size() - used >= qsizetype(sizeof(js_event))) {
            js_event event;
            std::memcpy(&event, device->partial.constData() + used, sizeof event);
            used += sizeof event;
            // Only live button records: JS_EVENT_INIT marks the state records
            // sent when a device is opened. The kernel reports 1 pressed, 0
            // released.
            if (event.type == JS_EVENT_BUTTON)
                events.push_back({event.number, event.value != 0});
        }
        device->partial.remove(0, used);
        if (std::size_t(count) < sizeof buffer)
            break;
    }
    if (!gone.isEmpty())
        dropDevice(device, gone);
    // Nothing of this object is touched from here on: a slot may destroy it.
    if (!events.empty())
        emit buttonEvents(events);
}

void LinuxButtonDevices::dropDevice(Device* device, const QString& why)
{
    device->notifier->setEnabled(false);
    device->notifier->deleteLater(); // it may be the one whose signal is running
    ::close(device->fd);
    debug::write("Joystick " + device->path.toStdString() + " went away (" + why.toStdString() + ")\n");
    std::erase_if(devices_, [device](const auto& held) { return held.get() == device; });
}

} // namespace

QString deviceFolder()
{
    return qEnvironmentVariable("VELDORAN_JOYSTICK_DIR", QStringLiteral("/dev/input"));
}

std::unique_ptr<ButtonDevices> openButtonDevices(const QString& folder)
{
    return std::make_unique<LinuxButtonDevices>(folder);
}

} // namespace joystick
