#include "logger/ButtonPictures.h"

#include <QColor>

#include <algorithm>
#include <functional>

namespace logger {
namespace {

// Colours of the 16-colour palette.
const QColor kButtonGrey(192, 192, 192);
const QColor kDarkGrey(128, 128, 128);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);

using Shape = std::function<bool(int x, int y)>;

// Rows 4 to 15, widening by two pixels a row towards the middle: the tip lies
// at column 16, two rows high.
bool inTriangle(int x, int y)
{
    if (y < 4 || y > 15)
        return false;
    const int fromEdge = std::min(y - 4, 15 - y);
    return x >= 6 && x <= 6 + 2 * fromEdge;
}

bool inSquare(int x, int y)
{
    return x >= 5 && x <= 14 && y >= 5 && y <= 14;
}

bool onOutline(const Shape& shape, int x, int y)
{
    return shape(x, y) && !(shape(x - 1, y) && shape(x + 1, y) && shape(x, y - 1) && shape(x, y + 1));
}

// Drawn pixel by pixel, so no smoothing brings colours outside the palette.
// An active face is filled and edged in black; an inactive one is the edge
// alone, in dark grey.
QImage picture(const Shape& shape, const QColor& fill, bool active)
{
    QImage image(kButtonPictureSize, kButtonPictureSize, QImage::Format_RGB32);
    image.fill(kButtonGrey);
    constexpr int last = kButtonPictureSize - 1;
    for (int i = 0; i <= last; ++i) {
        image.setPixelColor(i, 0, kDarkGrey);
        image.setPixelColor(0, i, kDarkGrey);
    }
    for (int i = 1; i <= last; ++i) {
        image.setPixelColor(i, last, kWhite);
        image.setPixelColor(last, i, kWhite);
    }
    for (int y = 1; y < last; ++y) {
        for (int x = 1; x < last; ++x) {
            if (onOutline(shape, x, y))
                image.setPixelColor(x, y, active ? kBlack : kDarkGrey);
            else if (active && shape(x, y))
                image.setPixelColor(x, y, fill);
        }
    }
    return image;
}

} // namespace

QImage imgStart()
{
    return picture(inTriangle, kGreen, true);
}

QImage imgStartx()
{
    return picture(inTriangle, kGreen, false);
}

QImage imgStop()
{
    return picture(inSquare, kBlue, true);
}

QImage imgStopx()
{
    return picture(inSquare, kBlue, false);
}

} // namespace logger
