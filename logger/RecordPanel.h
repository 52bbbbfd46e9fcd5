#pragma once
// The record panel `pnlRecord`: the recording format, the available time, the
// running log's start time, elapsed time, size and drive, the 28 running lights
// and the Start and Stop buttons. Placed and coloured as the window's design
// gives it, in twips at the screen's resolution.
//
// The panel only shows; what Start and Stop do is the owner's (connect to
// startClicked / stopClicked).

#include "core/ProgramState.h"

#include <QFrame>

#include <array>
#include <functional>

class QAction;
class QLabel;
class QPushButton;
class QTimer;

namespace logger {

class RecordPanel : public QFrame {
    Q_OBJECT
public:
    // `state` is the shared program state (RunnerStep, AudioClick,
    // RecordingDrive); `setupAction` is the Options menu command, owned by the
    // main window.
    RecordPanel(core::ProgramState& state, QAction* setupAction, QWidget* parent = nullptr);

    // "ON" or "OFF", without regard to case; any other text does nothing. The
    // look only: the log's elapsed timer is the recorder's, which tells the
    // panel what to show.
    void SetRecordingDisplay(const QString& state);

    // One tick of the running lights (tmrRunner, every 239 ms while recording).
    void runnerTick();

    // The system beep of the tick steps; tests count it.
    void setBeep(std::function<void()> beep) { beep_ = std::move(beep); }

    QTimer* runnerTimer() const { return runner_; }
    QColor lightColor(int index) const;

    // The value labels, by their names.
    QLabel* lblBytesPerSecond = nullptr;
    QLabel* lblSamples = nullptr;
    QLabel* lblBits = nullptr;
    QLabel* lblChannels = nullptr;
    QLabel* lblDrive = nullptr;
    QLabel* lblStartTime = nullptr;
    QLabel* lblElapsed = nullptr;
    QLabel* lblLogSize = nullptr;
    QLabel* lblTimeLeft = nullptr;
    QLabel* lblStartTimeCaption = nullptr;
    QLabel* lblElapsedTimeCaption = nullptr;
    QLabel* lblLogSizeCaption = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnStop = nullptr;

signals:
    void startClicked();
    void stopClicked();

private:
    core::ProgramState& state_;
    QAction* setupAction_;
    QTimer* runner_;
    std::array<QWidget*, 28> lights_{};
    std::function<void()> beep_;
};

} // namespace logger
