/*
 * Builds two pages of recording limits, each pairing a scroll bar with a label that follows it.
 * The helpers at the top make the captions, bars and value labels, and the two constructors put
 * them in place. Nothing is loaded or saved here: the dialog sets the bars when it opens and reads
 * them back when it closes.
 */
#include "options/LimitsTabs.h"

#include "options/ReversedScrollBar.h"

#include <QCheckBox>
#include <QLabel>

namespace options {
namespace {

constexpr std::uint32_t kMaxTimeGround = 0x00C0FFFF; // light yellow
constexpr std::uint32_t kReserveGround = 0x00C0FFC0; // light green

// The bold font is set before fitText, so that the text is fitted in the font it is shown in.
QLabel* boldCaption(QWidget* page, const char* name, const QString& text, const QRect& place)
{
    QLabel* label = caption(page, name, text, place);
    label->setFont(sansSerif(8.25, true));
    fitText(label);
    return label;
}

// The full rectangle is set again once wrapping and top-left alignment are on, and the text is
// fitted last, with all of these in force.
QLabel* note(QWidget* page, const char* name, const QString& text, const QRect& place)
{
    QLabel* label = caption(page, name, text, place);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(place);
    fitText(label);
    return label;
}

// The bar of a limit, at its position before the dialog loads the value.
ReversedScrollBar* limitBar(QWidget* page, const char* name, int lowest, int highest, int initial, const QRect& place)
{
    auto* bar = new ReversedScrollBar(lowest, highest, initial, page);
    bar->setObjectName(QLatin1String(name));
    bar->setGeometry(place);
    return bar;
}

// The bar's value in its bordered label, now and at every change.
QLabel* valueLabel(QWidget* page, const char* name, const QRect& place, std::uint32_t ground, ReversedScrollBar* bar)
{
    QLabel* label = boxLabel(page, name, place, ground, Qt::AlignHCenter);
    label->setFont(sansSerif(8.25, true));
    // The bar signals changes alone, so its starting value must be written here.
    label->setNum(bar->barValue());
    // The label is the context of the connection, which ends with it; the captured pointer is
    // therefore not used after the label is gone.
    QObject::connect(bar, &ReversedScrollBar::barValueChanged, label, [label](int value) { label->setNum(value); });
    return label;
}

} // namespace

// The bar must exist before its value label, which reads it and connects to it.
TimeLimitsTab::TimeLimitsTab(QWidget* page, const TabPlacer& at) : QObject(page)
{
    boldCaption(page, "Label17", QStringLiteral("Maximum time length for each log (min)"), at(840, 1140, 3315, 195));
    scrMaxTime = limitBar(page, "scrMaxTime", 1, 60, 1, at(540, 1260, 225, 495));
    lblMaxTime = valueLabel(page, "lblMaxTime", at(840, 1440, 645, 315), kMaxTimeGround, scrMaxTime);
    caption(page, "Label18", QStringLiteral("(60 min maximum)"), at(1590, 1500, 1245, 195));
    chkAutoDelete = new QCheckBox(QStringLiteral("AUTO DELETE old logs to make room for new logs"), page);
    chkAutoDelete->setObjectName(QStringLiteral("chkAutoDelete"));
    chkAutoDelete->setFont(sansSerif(8.25, true));
    chkAutoDelete->setGeometry(at(570, 2040, 4755, 435));
    fitText(chkAutoDelete);
    note(page, "Label19",
         QStringLiteral("NOTE: Recording will continue even if maximum time length is reached. VELDORAN will "
                        "create a new file and continue recording."),
         at(540, 2760, 3465, 615));
}

// Built like the time page, but the bar starts at 60, inside its range of 10 to 100. The dialog's
// load leaves it there when the stored value is out of range.
SizeLimitsTab::SizeLimitsTab(QWidget* page, const TabPlacer& at) : QObject(page)
{
    boldCaption(page, "Label14", QStringLiteral("Reserve space on each drive (mb)"), at(840, 1140, 2940, 195));
    scrReserve = limitBar(page, "scrReserve", 10, 100, 60, at(540, 1260, 225, 495));
    lblReserve = valueLabel(page, "lblReserve", at(840, 1440, 645, 315), kReserveGround, scrReserve);
    caption(page, "Label16", QStringLiteral("(10 mb minimum)"), at(1590, 1500, 1170, 195));
    note(page, "Label20",
         QStringLiteral("NOTE: VELDORAN will automatically switch drives when drive space is low. Select AUTO "
                        "DELETE on  Time Limits tab to have VELDORAN automatically delete old logs to make room "
                        "for new logs."),
         at(540, 2760, 5085, 735));
}

} // namespace options
