#pragma once
// The playback slider `sldrPlayback`: a horizontal QSlider whose track takes
// the handle to the clicked place, where the style would page towards it.
//
// A press on the track moves the handle under the pointer and takes hold of it
// there, as a press on the handle does: sliderPressed() comes with the handle
// already at the clicked place, and the release gives sliderReleased(). A
// click on the track is so a press and a release at that place, the same path
// as a drag that ends where it began, and whoever seeks on the release seeks
// there.

#include <QSlider>

namespace library {

class PlaybackSlider : public QSlider {
public:
    explicit PlaybackSlider(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace library
