#pragma once
// The playback panel `pnlPlay`: the heading, the playback list, the start,
// current and end times, the position slider and the player, placed and
// coloured as the window's design gives them, in twips at the screen's
// resolution. What they do is PlaybackController's.

#include "core/ProgramState.h"
#include "platform/drives/DriveService.h"

#include <QFrame>

class QLabel;
class QSlider;

namespace library {

class MciPlayer;
class PlaybackList;

class PlayPanel : public QFrame {
    Q_OBJECT
public:
    PlayPanel(core::ProgramState& state, drives::DriveService& drives, QWidget* parent = nullptr);

    QLabel* lblPlayback = nullptr;
    PlaybackList* lstPlayback = nullptr;
    QLabel* lblStartCaption = nullptr;
    QLabel* lblCurrentCaption = nullptr;
    QLabel* lblEndCaption = nullptr;
    QLabel* lblStart = nullptr;
    QLabel* lblCurrent = nullptr;
    QLabel* lblEnd = nullptr;
    QSlider* sldrPlayback = nullptr;
    MciPlayer* MCI1 = nullptr;
};

} // namespace library
