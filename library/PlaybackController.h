#pragma once
// The playback panel's behaviour: loading a log into the player `MCI1`, the
// position shown on the slider and the three time labels, one selected log
// after another, and the playback list's click and Delete key.

#include "core/ProgramState.h"
#include "logger/LoggerContext.h"

#include <QObject>

#include <functional>

class QLabel;
class QSlider;

namespace library {

class MciPlayer;
class PlaybackList;

class PlaybackController : public QObject {
    Q_OBJECT
public:
    struct Widgets {
        PlaybackList& list;
        MciPlayer& player;
        QLabel& lblStart;
        QLabel& lblCurrent;
        QLabel& lblEnd;
        QSlider& slider;
    };
    // `panelHidden` tells whether the playback panel stands out of sight, where
    // loading a log does not open it.
    PlaybackController(logger::LoggerContext& ctx, Widgets widgets, std::function<bool()> panelHidden,
                       QObject* parent = nullptr);

    // Loads the first selected log line (and plays it when startPlaying is 1).
    void LoadPlaybackLog(int startPlaying);

    // The player's and the slider's events.
    void statusUpdate();
    void playDone(int notifyCode);
    void playerButton();
    void sliderPressed();
    void sliderMoved(int value);
    void sliderReleased();

    // The list's Delete key: asks "Confirm Log Delete", then deletes the logs
    // that were selected when it asked (by their files, whatever the list has
    // become while the box was open) and brings the list, the player and the
    // space up to date. Each log deleted is told to the archive (ctx.archive).
    void deleteSelectedLogs();
    // The list's mouse release: loads the current log line, or closes the
    // player on a heading.
    void listMouseUp();

    // The Delete key, or the keypad's decimal key (its Del with Num Lock on).
    static bool isDeleteKey(int key, Qt::KeyboardModifiers modifiers);

signals:
    // Logs were deleted and the space table measured again; the record side
    // refreshes its available time before the deletion counts as finished.
    void logsDeleted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Milliseconds of a log as the whole seconds that the slider and the
    // current time show, rounded to the nearest (halves away from zero).
    static int wholeSeconds(int ms);
    QString timeAtOffset(int seconds) const;
    int loadedLineIndex() const;

    logger::LoggerContext& ctx_;
    Widgets w_;
    QObject* listViewport_ = nullptr; // compared, never used
    std::function<bool()> panelHidden_;
};

} // namespace library
