#pragma once
// Log start, stop and rollover, and the one command path that every source of
// start and stop requests goes through (the buttons, the triggers, commands from
// other programs, the window's closing).
//
// Re-entrancy: the stop, the rollover, the drive choice and the closing yield to
// waiting window events, so a request can arrive in the middle of one of them.
// Such a request is kept (the latest one wins) and carried out once the path
// under way has finished; a tick that arrives meanwhile is skipped; once the
// window is closing no log is started. After every path the panel is brought in
// line with what the capture control reports.

#include "logger/LoggerContext.h"

#include <QObject>

#include <string>

class QTimer;

namespace logger {

class LogRecorder : public QObject {
    Q_OBJECT
public:
    explicit LogRecorder(LoggerContext& ctx, QObject* parent = nullptr);

    // tmrElapsed: 501 ms, disabled until the panel shows a recording.
    QTimer* elapsedTimer() const { return tmrElapsed_; }

    // The command path: ChooseRecordDrive then StartNewLog; StopLog.
    void requestStart();
    void requestStop();
    // The window's Unload: a running log is stopped and given its finished name.
    void closeWindow();
    bool isClosing() const { return closing_; }

    // The procedures themselves, for the paths above and for tests.
    void StartNewLog(const std::string& drive);
    bool StopLog();
    void elapsedTick();

    // "960612143005 .wav" and "960612143005  - 143502.wav" rules.
    static std::string recordingName(const QDateTime& start);
    static std::string finishedName(const std::string& recordingPath, const QTime& stop);

private:
    enum class Request { None, Start, Stop };
    // Marks a path with yields under way; the outermost one runs what was asked
    // meanwhile and syncs the panel when it ends.
    class PathGuard;
    void runPending();
    void syncPanel();
    void renameToFinished();
    void startPath();

    LoggerContext& ctx_;
    QTimer* tmrElapsed_;
    int pathDepth_ = 0;
    Request pending_ = Request::None;
    bool closing_ = false;
    bool panelRecording_ = false;
};

} // namespace logger
