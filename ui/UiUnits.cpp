#include "ui/UiUnits.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <climits>
#include <cmath>

namespace ui {
namespace {

constexpr double kDefaultDpi = 96.0;

} // namespace

int twipsToPixels(int twips, double dpi)
{
    // A resolution that is not a positive number would place every control at
    // 0 or nowhere; the usual desktop resolution is the better guess.
    if (!std::isfinite(dpi) || dpi <= 0.0)
        dpi = kDefaultDpi;
    const double pixels = std::round(static_cast<double>(twips) * dpi / 1440.0);
    if (pixels >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (pixels <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(pixels);
}

QRect twipsRect(int left, int top, int width, int height, double dpi)
{
    return QRect(twipsToPixels(left, dpi), twipsToPixels(top, dpi), twipsToPixels(width, dpi),
                 twipsToPixels(height, dpi));
}

double screenDpi()
{
    // Without an application object there is no screen list to ask.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return kDefaultDpi;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return kDefaultDpi;
    const double dpi = screen->logicalDotsPerInch();
    return std::isfinite(dpi) && dpi > 0.0 ? dpi : kDefaultDpi;
}

void setPaletteColour(QWidget& widget, QPalette::ColorRole role, std::uint32_t bbggrr)
{
    QPalette palette = widget.palette();
    palette.setColor(role, vbColor(bbggrr));
    widget.setPalette(palette);
}

} // namespace ui
