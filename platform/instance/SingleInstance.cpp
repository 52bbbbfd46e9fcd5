#include "SingleInstance.h"

#include "DebugOutput.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace instance {

class SingleInstance::Adaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.veldoran.Program")
public:
    Adaptor(QObject* parent, std::function<void()> activate)
        : QDBusAbstractAdaptor(parent), activate_(std::move(activate))
    {
    }

public slots:
    void Activate()
    {
        if (activate_)
            activate_();
    }

private:
    std::function<void()> activate_;
};

SingleInstance::SingleInstance(const QString& name, QObject* parent) : QObject(parent)
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::tempPath();
    lockPath_ = QDir(folder).filePath(name + ".lock");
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
    const QByteArray path = QFile::encodeName(lockPath_);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        debugout::write("The lock " + path.toStdString() + " cannot be opened; another copy cannot be detected\n");
        return true; // better two copies than none
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool SingleInstance::serve(std::function<void()> activate)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    if (!adaptor_)
        adaptor_ = new Adaptor(this, std::move(activate));
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), this) ||
        !bus.registerService(QString::fromLatin1(kBusName))) {
        debugout::write("The bus name " + std::string(kBusName) + " is taken; this copy cannot be reached on the bus\n");
        return false;
    }
    return true;
}

bool SingleInstance::activateRunningCopy()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kBusName), QString::fromLatin1(kObjectPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("Activate"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace instance

#include "SingleInstance.moc"
