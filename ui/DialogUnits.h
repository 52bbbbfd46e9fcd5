#pragma once
// Dialog units: the layout unit of dialog templates. One horizontal unit is a
// quarter of the dialog font's average character width, one vertical unit an
// eighth of its height, so a dialog keeps its proportions whatever the font.

#include <QFont>
#include <QRect>
#include <QSize>
#include <QStringList>

namespace ui {

// A font of the named family and point size, falling back to close Linux
// substitutes when the family is not installed ("MS Sans Serif" and "Arial" to
// the usual sans-serif families).
QFont legacyFont(const QString& family, int pointSize, bool bold = false);

struct DialogBaseUnits {
    int x = 0; // average character width in pixels
    int y = 0; // character height in pixels
};

DialogBaseUnits dialogBaseUnits(const QFont& font);
QRect dialogUnitsToPixels(const QRect& dialogUnits, const QFont& font);
QSize dialogUnitsToPixels(const QSize& dialogUnits, const QFont& font);

} // namespace ui
