#include "platform/instance/SingleInstance.h"

#include "platform/debug/DebugOutput.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDir>

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace instance {

namespace {

// Why the lock cannot be used, on the debug channel.
void cannotDetect(const std::string& why)
{
    debug::write(why + "; another copy cannot be detected\n");
}

// Opens the folder made for the lock in the shared temporary folder, creating
// it 0700. Anyone can create a name there, so it is used only when it is a real
// folder (no link) of this user; it is closed to others if it is not already.
// -1, with a line on the debug channel, when it cannot be used.
int openPrivateFolder(const QByteArray& folder)
{
    const std::string name = "The folder " + folder.toStdString();
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) {
        cannotDetect(name + " cannot be made");
        return -1;
    }
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        if (fd >= 0)
            ::close(fd);
        cannotDetect(name + " is not a folder of this user's own");
        return -1;
    }
    if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        ::close(fd);
        cannotDetect(name + " cannot be closed to other users");
        return -1;
    }
    return fd;
}

} // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent), lockName_(name + QStringLiteral(".lock"))
{
    folder_ = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder_.isEmpty() || !QDir(folder_).exists()) {
        // A name of its own for each user: one shared name could be taken, and
        // held, by another user.
        folder_ = QDir(QDir::tempPath()).filePath(name + QStringLiteral("-%1").arg(::geteuid()));
        privateFolder_ = true;
    }
    lockPath_ = QDir(folder_).filePath(lockName_);
}

SingleInstance::~SingleInstance()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool SingleInstance::acquire()
{
    if (fd_ >= 0)
        return true;
    // Whenever the lock cannot be used, the program runs: better two copies
    // than none.
    const QByteArray folder = QFile::encodeName(folder_);
    const int dir = privateFolder_ ? openPrivateFolder(folder)
                                   : ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        if (!privateFolder_)
            cannotDetect("The folder " + folder.toStdString() + " cannot be opened");
        return true;
    }
    const std::string lock = "The lock " + QFile::encodeName(lockPath_).toStdString();
    const int fd = ::openat(dir, QFile::encodeName(lockName_).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                            0600);
    ::close(dir);
    if (fd < 0) {
        cannotDetect(lock + " cannot be opened");
        return true;
    }
    // Another user's file there could be held by that user.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        cannotDetect(lock + " is not a file of this user's own");
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool SingleInstance::activateRunningCopy()
{
    // Registered before the first call: a failing call can otherwise race in
    // Qt's D-Bus thread and print a warning about an invalid type.
    qRegisterMetaType<QDBusMessage>();
    qRegisterMetaType<QDBusError>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kBusName), QString::fromLatin1(kObjectPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("Activate"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace instance
