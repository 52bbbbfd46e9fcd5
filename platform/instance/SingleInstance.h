#pragma once
// One running copy of the program per user.
//
// The lock is a file in $XDG_RUNTIME_DIR held with flock for the life of the
// process, so a running copy is detected with no bus at all and a crashed copy
// never blocks the next start. Without a runtime folder it lies in a folder of
// the user's own in the temporary folder (<name>-<uid>, mode 0700), as any
// user can create and hold a name there: a folder or a lock file at that place
// that is a link or belongs to someone else is not used. The running copy also
// serves Activate() on the D-Bus session bus (when there is one: the program's
// command service does it) through which a second copy asks it to bring its
// window to the front.

#include <QObject>
#include <QString>


namespace instance {

// The well-known bus name, object path and interface of the running program.
inline constexpr const char* kBusName = "org.veldoran.VELDORAN";
inline constexpr const char* kObjectPath = "/VELDORAN";
inline constexpr const char* kInterface = "org.veldoran.Program";

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `name` names the lock file ("veldoran" -> veldoran.lock) and the folder
    // made for it when there is no runtime folder ("veldoran" -> veldoran-1000).
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process holds the lock: no other copy runs. Also true,
    // with a line on the debug channel, when the lock cannot be used (the
    // folder or the file cannot be made, or is not the user's own): then a
    // second copy cannot be detected, but nothing keeps the program from
    // starting.
    bool acquire();
    const QString& lockPath() const { return lockPath_; }

    // From a second copy: asks the running one to come to the front. False when
    // no bus or no running copy answers within a second.
    static bool activateRunningCopy();

private:
    QString lockName_;
    QString folder_;
    // The folder is one made in the temporary folder, not the runtime folder.
    bool privateFolder_ = false;
    QString lockPath_;
    int fd_ = -1;
};

} // namespace instance
