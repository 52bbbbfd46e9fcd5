#pragma once
// SIGTERM and SIGINT, and SIGHUP, delivered on the user-interface thread: the
// handler only writes the signal's number to a socket, and the event loop
// calls `onStop` (SIGTERM, SIGINT) or `onReload` (SIGHUP) from there, once for
// each signal that arrived. Without `onReload`, SIGHUP keeps what it did.

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace shell {

class StopSignals : public QObject {
    Q_OBJECT
public:
    explicit StopSignals(std::function<void()> onStop, std::function<void()> onReload = {},
                         QObject* parent = nullptr);
    ~StopSignals() override;

private:
    std::function<void()> onStop_;
    std::function<void()> onReload_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace shell
