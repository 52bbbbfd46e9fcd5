#pragma once
// The maker's logo, drawn rather than loaded: the About window and the options
// dialog both show it, at 1875 x 465 twips.

#include <QPixmap>
#include <QSize>

namespace ui {

// The logo at `size` device-independent pixels, for the screen's pixel ratio.
QPixmap makerLogoPixmap(const QSize& size, qreal devicePixelRatio = 1.0);

} // namespace ui
