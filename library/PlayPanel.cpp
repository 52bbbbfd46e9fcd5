/*
 * Builds the playback panel once, in its constructor: a list, captions, value labels, a slider and
 * a player, each a child of the panel and so destroyed with it. Positions pass through one twips
 * conversion at the screen's resolution, and colours through one helper that takes them in
 * blue-green-red order. The value labels stay empty and nothing is connected here; the public
 * pointers let other code fill and drive the widgets.
 */
#include "library/PlayPanel.h"

#include "library/MciPlayer.h"
#include "library/PlaybackList.h"
#include "library/PlaybackSlider.h"
#include "ui/DialogUnits.h"
#include "ui/UiUnits.h"

#include <QLabel>
#include <QSlider>

namespace library {
namespace {

using ui::vbColor;

// The font is looked up by whole points, then given its exact size: 14.25 asks for 14 and is set
// back to 14.25.
QFont legacyFontOf(const char* family, double points, bool italic = false)
{
    QFont f = ui::legacyFont(QString::fromLatin1(family), static_cast<int>(points));
    f.setPointSizeF(points);
    f.setItalic(italic);
    return f;
}

// Red is the lowest byte: 0x000000C0 is a dark red, 0x00FF0000 pure blue and 0x00C0FFFF a pale
// yellow. The palette is copied, changed in one role and set again, so its other roles stay.
void setColour(QWidget* widget, QPalette::ColorRole role, std::uint32_t bbggrr)
{
    QPalette palette = widget->palette();
    palette.setColor(role, ui::vbColor(bbggrr));
    widget->setPalette(palette);
}

} // namespace

PlayPanel::PlayPanel(core::ProgramState& state, drives::DriveService& drives, QWidget* parent) : QFrame(parent)
{
    const double dpi = ui::screenDpi();
    // A twip is 1/1440 inch, so at 96 dpi 15 twips make a pixel and a width of 3675 becomes 245.
    // Child rectangles count from the panel's corner, the panel's own from its parent's.
    const auto at = [dpi](int left, int top, int width, int height) {
        return ui::twipsRect(left, top, width, height, dpi);
    };
    setObjectName(QStringLiteral("pnlPlay"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setGeometry(at(4170, 30, 4065, 6015));

    lblPlayback = new QLabel(QStringLiteral("Playback"), this);
    lblPlayback->setObjectName(QStringLiteral("lblPlayback"));
    lblPlayback->setGeometry(at(210, 120, 3675, 345));
    lblPlayback->setAlignment(Qt::AlignCenter);
    lblPlayback->setFont(legacyFontOf("Arial", 14.25, true));
    setColour(lblPlayback, QPalette::WindowText, 0x000000C0);

    lstPlayback = new PlaybackList(state, drives, this);
    lstPlayback->setObjectName(QStringLiteral("lstPlayback"));
    lstPlayback->setGeometry(at(210, 570, 3675, 3660));
    lstPlayback->setFont(legacyFontOf("MS Sans Serif", 9.75));
    setColour(lstPlayback, QPalette::Base, 0x00C0FFFF);

    // The label is taken by reference to the pointer, so the call itself fills the panel's member.
    auto caption = [&](QLabel*& label, const char* name, const char* text, QRect place) {
        label = new QLabel(QString::fromLatin1(text), this);
        label->setObjectName(QString::fromLatin1(name));
        label->setGeometry(place);
        label->setAlignment(Qt::AlignCenter);
        setColour(label, QPalette::WindowText, 0x00FF0000);
    };
    caption(lblStartCaption, "lblStartCaption", "Start", at(420, 4500, 915, 225));
    caption(lblCurrentCaption, "lblCurrentCaption", "Current", at(1620, 4500, 915, 225));
    caption(lblEndCaption, "lblEndCaption", "End", at(2790, 4500, 1035, 225));

    auto value = [&](QLabel*& label, const char* name, QRect place, std::uint32_t background) {
        label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        label->setGeometry(place);
        label->setAlignment(Qt::AlignCenter);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // A label does not normally paint its own background; without this the Window colour set
        // next would not show.
        label->setAutoFillBackground(true);
        setColour(label, QPalette::Window, background);
    };
    value(lblStart, "lblStart", at(180, 4740, 1215, 285), 0x00C0FFC0);
    value(lblCurrent, "lblCurrent", at(1410, 4740, 1215, 285), 0x00FFFFC0);
    value(lblEnd, "lblEnd", at(2640, 4740, 1215, 285), 0x00C0FFC0);

    sldrPlayback = new PlaybackSlider(this);
    sldrPlayback->setObjectName(QStringLiteral("sldrPlayback"));
    sldrPlayback->setGeometry(at(60, 5040, 3915, 375));
    sldrPlayback->setEnabled(false); // until the first load
    sldrPlayback->setTickPosition(QSlider::TicksBelow);

    MCI1 = new MciPlayer(this);
    MCI1->setGeometry(at(180, 5460, 3675, 330));
}

} // namespace library
