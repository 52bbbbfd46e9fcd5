#pragma once
// The control's pictures: its toolbox picture and its icon.

#include "capture/Resources.h"

#include <QImage>

namespace resources {

// Null images for an identifier the library does not have.
QImage bitmap(int id);
QImage icon(int id);

} // namespace resources
