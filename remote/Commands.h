#pragma once
// The operations that the remote inputs (triggers, commands from other
// programs) carry out: the same start and stop paths as the window's buttons
// and the same commands as the player's. The main window implements them.

#include <QString>

namespace remote {

class Commands {
public:
    virtual ~Commands() = default;
    // ChooseRecordDrive, then StartNewLog with its drive: the Start button.
    virtual void startRecord() = 0;
    // StopLog: the Stop button.
    virtual void stopRecord() = 0;
    // A command for the player: "play" / "PLAY", "stop", "CLOSE".
    virtual void playerCommand(const QString& command) = 0;
};

} // namespace remote
