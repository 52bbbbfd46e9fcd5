/*
 * Shows a small logo window and hands over to the main window when a single-shot timer fires. The
 * first showEvent() starts the timer, showMainWindow() handles its timeout, and closeEvent() uses
 * the timer's state to decide whether a close goes through. The logo is drawn in code by a free
 * function that scales to the size it is given.
 */
#include "shell/windows/Splash.h"

#include "core/Formatting.h"
#include "ui/UiUnits.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace shell {

namespace {

constexpr int kSplashIntervalMs = 3000;
constexpr int kDesignedWidthTwips = 3330, kDesignedHeightTwips = 1485;
constexpr int kLoadedWidthTwips = 3260, kLoadedHeightTwips = 760;
constexpr double kTwipsPerInch = 1440.0;

constexpr QColor kPanelGrey = ui::vbColor(0x00C0C0C0);
constexpr QColor kWhite = ui::vbColor(0x00FFFFFF);
constexpr QColor kLogoInk = ui::vbColor(0x00800000); // navy
constexpr QColor kWaveInk = ui::vbColor(0x000000C0); // dark red

// Starts from the widget's own palette so that its other colours stay as they are.
void fillWith(QWidget& widget, const QColor& colour)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, colour);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

// The top-left corner, in pixels, that centres the designed size on the screen.
// The loaded window is smaller and keeps this corner, so it sits a little left
// of and above the true centre.
QPoint designedCentredCorner(double dpi)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {0, 0};
    const QRect area = screen->geometry();
    // Works in twips, the unit of the designed size. At 96 dpi a 1920 x 1080 screen is 28800 x
    // 16200 twips, so left is (28800 - 3330) / 2 = 12735 and top is 7357.5, which rounds half to
    // even as 7358.
    const double widthTwips = area.width() * kTwipsPerInch / dpi;
    const double heightTwips = area.height() * kTwipsPerInch / dpi;
    const int left = static_cast<int>(core::roundHalfEven((widthTwips - kDesignedWidthTwips) / 2));
    const int top = static_cast<int>(core::roundHalfEven((heightTwips - kDesignedHeightTwips) / 2));
    return area.topLeft() + QPoint(ui::twipsToPixels(left, dpi), ui::twipsToPixels(top, dpi));
}

} // namespace

QPixmap productLogoPixmap(const QSize& size, qreal devicePixelRatio)
{
    // The pixmap holds real pixels, while the ratio set next lets all the drawing below use
    // device-independent units. At ratio 2 a 200 x 36 logo has 400 x 72 pixels.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(kWhite);
    // An empty size gives a null pixmap, on which a painter cannot begin.
    if (size.isEmpty())
        return pixmap;

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // The name on the left two thirds, the waveform on the rest.
    const QRectF nameArea(0, 0, size.width() * 0.68, size.height());
    const QRectF waveArea(nameArea.right(), size.height() * 0.15, size.width() - nameArea.right(),
                          size.height() * 0.7);

    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    // At least 1, because QFont does not accept a pixel size of zero.
    font.setPixelSize(std::max(1, static_cast<int>(size.height() * 0.7)));
    const QString name = QStringLiteral("VELDORAN");
    // Text width grows roughly in step with the font size, so one measurement is enough to shrink
    // the name to 94 % of its area. If a 28-pixel font measures 150 in an area 100 wide, the new
    // size is 28 * 94 / 150 = 17.5, cut to 17.
    const qreal natural = QFontMetricsF(font).horizontalAdvance(name);
    if (natural > nameArea.width() * 0.94)
        font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * nameArea.width() * 0.94 / natural)));
    painter.setFont(font);
    painter.setPen(kLogoInk);
    painter.drawText(nameArea, Qt::AlignCenter, name);

    // A short burst of sound: a sine under a rising and falling envelope.
    QPainterPath wave;
    const int steps = 96;
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        // The envelope is 0 at both ends and 1 in the middle, so the five cycles swell and fade.
        // With 96 steps each cycle has about 19 points, enough for straight segments to look
        // curved.
        const double envelope = std::sin(std::numbers::pi * t);
        // Subtracted because y grows downwards; the swing stays within half the area's height on
        // either side of the centre.
        const double y = waveArea.center().y()
                         - envelope * std::sin(2 * std::numbers::pi * 5 * t) * waveArea.height() / 2;
        const QPointF point(waveArea.left() + t * waveArea.width(), y);
        if (i == 0)
            wave.moveTo(point);
        else
            wave.lineTo(point);
    }
    // The line thickens with the logo but never drops below 1: a height of 36 gives 1.5.
    painter.setPen(QPen(kWaveInk, std::max(1.0, size.height() / 24.0)));
    painter.drawPath(wave);
    return pixmap;
}

Splash::Splash(QWidget* mainWindow)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), mainWindow_(mainWindow),
      tmrSplash_(new QTimer(this))
{
    const double dpi = ui::screenDpi();
    move(designedCentredCorner(dpi));
    setFixedSize(ui::twipsToPixels(kLoadedWidthTwips, dpi), ui::twipsToPixels(kLoadedHeightTwips, dpi));

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Splash"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setGeometry(ui::twipsRect(0, 0, 3255, 765, dpi));
    fillWith(*panel, kPanelGrey);

    auto* field = new QLabel(panel);
    field->setObjectName(QStringLiteral("Label1"));
    field->setGeometry(ui::twipsRect(75, 75, 3105, 615, dpi));
    fillWith(*field, kWhite);

    // Made after the white field, its sibling, so it stacks above it; in the other order the field
    // would cover the logo.
    auto* logo = new QLabel(panel);
    logo->setObjectName(QStringLiteral("imgLogo"));
    logo->setGeometry(ui::twipsRect(90, 90, 3060, 540, dpi));
    const QScreen* screen = QGuiApplication::primaryScreen();
    logo->setPixmap(productLogoPixmap(logo->size(), screen ? screen->devicePixelRatio() : 1.0));

    tmrSplash_->setObjectName(QStringLiteral("tmrSplash"));
    // Once it fires, a single-shot timer is no longer active, so closeEvent() stops refusing
    // closes from then on.
    tmrSplash_->setSingleShot(true);
    tmrSplash_->setInterval(kSplashIntervalMs);
    // A coarse timer may fire up to 5 % early; the main window must not come
    // before the full interval.
    tmrSplash_->setTimerType(Qt::PreciseTimer);
    connect(tmrSplash_, &QTimer::timeout, this, &Splash::showMainWindow);
}

void Splash::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The interval counts from the splash's first showing, not from its making.
    if (!timerStarted_) {
        // A splash that is hidden and shown again must not restart the count, which start() would
        // do.
        timerStarted_ = true;
        tmrSplash_->start();
    }
}

// The main window is shown before the splash closes, so that the program is not left without a
// window in between.
void Splash::showMainWindow()
{
    if (mainWindow_)
        mainWindow_->show();
    close();
}

void Splash::closeEvent(QCloseEvent* event)
{
    // spontaneous() is true for a close that comes from the window system and false for one made
    // by calling close().
    if (event->spontaneous() && tmrSplash_->isActive()) {
        event->ignore();
        return;
    }
    // If the program closes the splash early, a timer left running would still bring up the main
    // window.
    tmrSplash_->stop();
    event->accept();
}

} // namespace shell
