/*
 * Paints the logo in fractions of the requested height, so it scales with it, and shrinks the name
 * only where the width is too small.
 */
#include "ui/MakerLogo.h"

#include "ui/UiUnits.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace ui {

namespace {

constexpr QColor kLogoInk = vbColor(0x00404040);
constexpr QColor kLogoAccent = vbColor(0x000000C0);

} // namespace

QPixmap makerLogoPixmap(const QSize& size, qreal devicePixelRatio)
{
    // The pixmap holds physical pixels while the painting below stays in device-independent ones:
    // 125 x 31 at ratio 2 makes 250 x 62.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::white);
    // Leaves before a painter is opened, as a pixmap without pixels cannot be painted on.
    if (size.isEmpty())
        return pixmap;

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // A red square mark with a white "T", then the maker's name.
    const qreal mark = size.height() * 0.8;
    const QRectF markRect(size.height() * 0.1, size.height() * 0.1, mark, mark);
    painter.fillRect(markRect, kLogoAccent);
    QFont font(QStringLiteral("Serif"));
    font.setStyleHint(QFont::Serif);
    font.setBold(true);
    font.setPixelSize(std::max(1, static_cast<int>(mark * 0.8)));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(markRect, Qt::AlignCenter, QStringLiteral("T"));

    // The name starts at 1.1 heights and leaves 0.1 height free on the right: at 125 x 31 it
    // starts at 34.1 and has 87.8 pixels.
    const QRectF nameArea(markRect.right() + size.height() * 0.2, 0,
                          size.width() - markRect.right() - size.height() * 0.3, size.height());
    const QString name = QStringLiteral("TOLVENCO");
    font.setPixelSize(std::max(1, static_cast<int>(size.height() * 0.55)));
    const qreal natural = QFontMetricsF(font).horizontalAdvance(name);
    // Text width grows roughly with pixel size, so one scaling step does: 17 pixels with a natural
    // width of 100 become 14 for 87.8. The lower bound of 1 is needed because Qt rejects a pixel
    // size of zero or less, which a very narrow logo would give.
    if (natural > nameArea.width())
        font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * nameArea.width() / natural)));
    painter.setFont(font);
    painter.setPen(kLogoInk);
    painter.drawText(nameArea, Qt::AlignVCenter | Qt::AlignLeft, name);
    return pixmap;
}

} // namespace ui
