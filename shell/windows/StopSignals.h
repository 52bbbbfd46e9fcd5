#pragma once
// SIGTERM and SIGINT, delivered on the user-interface thread: the handler only
// writes to a socket, and the event loop calls `onStop` from there.

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace shell {

class StopSignals : public QObject {
    Q_OBJECT
public:
    explicit StopSignals(std::function<void()> onStop, QObject* parent = nullptr);
    ~StopSignals() override;

private:
    std::function<void()> onStop_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace shell
