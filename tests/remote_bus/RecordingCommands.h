#pragma once
// Commands that only note each call, as "startRecord", "stopRecord" or
// "player PLAY", so a test sees which operation a request reached and with what.

#include "remote/Commands.h"

#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class RecordingCommands : public remote::Commands {
public:
    void startRecord() override { calls << "startRecord"; }
    void stopRecord() override { calls << "stopRecord"; }
    void playerCommand(const QString& command) override { calls << "player " + command; }

    QStringList calls;
};

// Commands whose start runs a nested event loop, as a modal message box does:
// `whileBusy` runs first in it, and it ends once `busyUntil` says so. Every
// call and the start's return are noted.
class BusyCommands : public RecordingCommands {
public:
    void startRecord() override
    {
        RecordingCommands::startRecord();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (busyUntil())
                loop.quit();
        });
        poll.start(10);
        QTimer::singleShot(0, &loop, whileBusy);
        loop.exec();
        calls << "startRecord returned";
    }
    std::function<void()> whileBusy;
    std::function<bool()> busyUntil;
};
