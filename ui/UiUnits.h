#pragma once
// The units the windows are described in: twips (1440 to the inch) converted at
// the screen's resolution, and colours stored as &H00BBGGRR& values.

#include <QColor>
#include <QPalette>
#include <QRect>

#include <cstdint>

class QWidget;

namespace ui {

// Pixels for a length in twips at `dpi` pixels per inch (rounded).
int twipsToPixels(int twips, double dpi);
// A rectangle given as left, top, width, height in twips.
QRect twipsRect(int left, int top, int width, int height, double dpi);
// The logical resolution of the primary screen (96 when there is none).
double screenDpi();

// &H00BBGGRR& -> the colour (red in the low byte).
constexpr QColor vbColor(std::uint32_t bbggrr)
{
    return QColor(static_cast<int>(bbggrr & 0xFF), static_cast<int>((bbggrr >> 8) & 0xFF),
                  static_cast<int>((bbggrr >> 16) & 0xFF));
}

// Sets one colour of a widget's palette from an &H00BBGGRR& value.
void setPaletteColour(QWidget& widget, QPalette::ColorRole role, std::uint32_t bbggrr);

} // namespace ui
