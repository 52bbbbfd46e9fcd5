/*
 * Turns dialog template measures into pixels by measuring a font, so the font passed in has to be
 * the one the dialog is shown with.
 */
#include "ui/DialogUnits.h"

#include <QFontMetrics>

namespace ui {

QFont legacyFont(const QString& family, int pointSize, bool bold)
{
    QFont font;
    QStringList families{family};
    if (family == QLatin1String("MS Sans Serif"))
        families << QStringLiteral("Microsoft Sans Serif");
    families << QStringLiteral("Liberation Sans") << QStringLiteral("DejaVu Sans") << QStringLiteral("Sans Serif");
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

DialogBaseUnits dialogBaseUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int width = metrics.horizontalAdvance(alphabet);
    // The 52 letters' width over 26 is twice the average, and adding 1 before halving rounds it:
    // 350 pixels give 13, then 7.
    return {(width / 26 + 1) / 2, metrics.height()};
}

QSize dialogUnitsToPixels(const QSize& du, const QFont& font)
{
    const DialogBaseUnits base = dialogBaseUnits(font);
    return {du.width() * base.x / 4, du.height() * base.y / 8};
}

QRect dialogUnitsToPixels(const QRect& du, const QFont& font)
{
    const DialogBaseUnits base = dialogBaseUnits(font);
    // Each value is cut down separately, so edges can differ by a pixel: with a base width of 7, x
    // 1 and width 1 end at pixel 2, while 2 units are 3 pixels.
    return {du.x() * base.x / 4, du.y() * base.y / 8, du.width() * base.x / 4, du.height() * base.y / 8};
}

} // namespace ui
