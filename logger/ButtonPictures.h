#pragma once
// The faces of the record panel's Start and Stop buttons: four 20 x 20 pictures
// in the 16 standard colours on button grey, each inside a sunken edge (dark
// grey above and left, white below and right). The active faces are filled, the
// inactive ones the same shape as an outline only.

#include <QImage>

namespace logger {

inline constexpr int kButtonPictureSize = 20;

QImage imgStart();  // a triangle pointing right, filled green: start, active
QImage imgStartx(); // the same triangle as an outline: start, inactive
QImage imgStop();   // a square filled blue: stop, active
QImage imgStopx();  // the same square as an outline: stop, inactive

} // namespace logger
