/*
 * Builds a fixed-size window from two composed texts and a logo, laid out in twips and converted
 * to pixels at the screen's dpi. The text functions use carriage returns, which the constructor
 * turns into line feeds on the way to the labels. The constructor is private, so showAbout() is
 * the way in; it holds the window through a guarded pointer that empties when the window is
 * deleted.
 */
#include "shell/windows/AboutWindow.h"

#include "ui/MakerLogo.h"
#include "ui/UiUnits.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>

namespace shell {

namespace {

constexpr QChar kLineEnd = u'\r';

constexpr QColor kLightGrey = ui::vbColor(0x00C0C0C0);

// The maker's legal notice: three sentences, run together after the version lines.
const char* const kLegalNotice =
    "This program is the property of Tolvenco and is protected by copyright law. It may not be "
    "copied, altered or passed on without the written permission of Tolvenco. All rights not "
    "expressly granted in its licence are reserved.";

// The maker's contact lines, in this order: telephone, fax, e-mail, web address.
const char* const kContactLines[] = {
    "Phone: +1 555 0134 200",
    "Fax: +1 555 0134 201",
    "E-mail: info@example.com",
    "Web: www.example.com",
};

// Changes its own copy, so the composed text keeps its carriage returns.
QString forDisplay(QString text)
{
    return text.replace(kLineEnd, u'\n');
}

// Needs the window's final size, so call it after setFixedSize(). The screen's left and top are
// added because a screen need not start at 0,0. On a 1920-pixel-wide screen at 0, a 323-pixel
// window gets left edge 960 - 161 = 799. Without a screen the window stays where it is.
void centreOnScreen(QWidget& window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    window.move(area.left() + area.width() / 2 - window.width() / 2,
                area.top() + area.height() / 2 - window.height() / 2);
}

} // namespace

QString AboutWindow::infoText()
{
    QString text;
    text += QString::fromUtf8(ProgramVersion::ownership) + kLineEnd;
    text += QString::fromUtf8(ProgramVersion::productName) + kLineEnd;
    text += QStringLiteral("Version: %1.%2.%3")
                .arg(ProgramVersion::major)
                .arg(ProgramVersion::minor)
                .arg(ProgramVersion::revision)
            + kLineEnd;
    // The version line has already ended, so this second line end leaves a blank line above the
    // notice.
    text += kLineEnd;
    text += QString::fromUtf8(kLegalNotice);
    return text;
}

QString AboutWindow::numbersText()
{
    QStringList lines;
    for (const char* line : kContactLines)
        lines << QString::fromUtf8(line);
    // join() puts separators between the lines only; unlike the version lines, the last one has no
    // line end.
    return lines.join(kLineEnd);
}

AboutWindow::AboutWindow()
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                           | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("About"));
    // Closing deletes the window, which clears the pointer in showAbout(); without this a closed
    // window would be kept and shown again.
    setAttribute(Qt::WA_DeleteOnClose);
    const double dpi = ui::screenDpi();
    setFixedSize(ui::twipsToPixels(4845, dpi), ui::twipsToPixels(4095, dpi));
    centreOnScreen(*this);
    setWindowTitle(QStringLiteral("About ") + QString::fromUtf8(ProgramVersion::productName));

    lblInfo = new QLabel(forDisplay(infoText()), this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    // Plain text keeps Qt from guessing that the contents are rich text, where line feeds would
    // not break lines.
    lblInfo->setTextFormat(Qt::PlainText);
    lblInfo->setWordWrap(true);
    lblInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // 90 + 4665 leaves 90 twips free at the right of the 4845-twip window, the same as at the
    // left.
    lblInfo->setGeometry(ui::twipsRect(90, 120, 4665, 2685, dpi));
    QFont infoFont(QStringLiteral("Sans Serif"));
    infoFont.setStyleHint(QFont::SansSerif);
    infoFont.setPointSizeF(9.75);
    lblInfo->setFont(infoFont);
    QPalette palette = lblInfo->palette();
    palette.setColor(QPalette::Window, kLightGrey);
    lblInfo->setPalette(palette);
    // A label does not paint its Window colour by itself; without this the grey would not show.
    lblInfo->setAutoFillBackground(true);

    lblnumbers = new QLabel(forDisplay(numbersText()), this);
    lblnumbers->setObjectName(QStringLiteral("lblnumbers"));
    lblnumbers->setTextFormat(Qt::PlainText);
    lblnumbers->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblnumbers->setGeometry(ui::twipsRect(90, 3000, 2655, 945, dpi));
    // Lets the operator select the contact lines and copy them.
    lblnumbers->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("imgMakerLogo"));
    logo->setGeometry(ui::twipsRect(2910, 3540, 1875, 465, dpi));
    // The logo is made for the screen's pixel ratio so that it stays sharp on a scaled display;
    // 1.0 stands in when there is no screen.
    const QScreen* screen = QGuiApplication::primaryScreen();
    logo->setPixmap(ui::makerLogoPixmap(logo->size(), screen ? screen->devicePixelRatio() : 1.0));
}

AboutWindow* AboutWindow::showAbout()
{
    // A QPointer, not a plain pointer: it turns null when the window is destroyed, so the test
    // below never meets a dangling address.
    static QPointer<AboutWindow> window;
    if (!window)
        window = new AboutWindow;
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace shell
