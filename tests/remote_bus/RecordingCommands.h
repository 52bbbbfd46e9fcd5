#pragma once
// Commands that only note each call, as "startRecord", "stopRecord" or
// "player PLAY", so a test sees which operation a request reached and with what.

#include "remote/Commands.h"

#include <QString>
#include <QStringList>

class RecordingCommands : public remote::Commands {
public:
    void startRecord() override { calls << "startRecord"; }
    void stopRecord() override { calls << "stopRecord"; }
    void playerCommand(const QString& command) override { calls << "player " + command; }

    QStringList calls;
};
