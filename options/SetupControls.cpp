/*
 * Turns design measures in twips into pixel places on a tab page and builds the labels and lists
 * put there. The helpers share no state, and what they make belongs to the parent given. A caption
 * is measured as soon as it is made, so a caller that changes its font afterwards has to run
 * fitText again.
 */
#include "options/SetupControls.h"

#include "ui/DialogUnits.h"
#include "ui/UiUnits.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace options {

QRect TabPlacer::operator()(int left, int top, int width, int height) const
{
    return ui::twipsRect(left, top, width, height, dpi_).translated(-origin_);
}

QFont sansSerif(double points, bool bold)
{
    QFont font = ui::legacyFont(QStringLiteral("MS Sans Serif"), static_cast<int>(std::lround(points)), bold);
    QStringList families = font.families();
    const qsizetype wide = families.indexOf(QStringLiteral("DejaVu Sans"));
    // Both names go in at the same index, so the later one ends up in front: Nimbus Sans, DejaVu
    // Sans Condensed, DejaVu Sans. Without DejaVu Sans they are appended in the order written.
    for (const QString& narrow : {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Nimbus Sans")})
        families.insert(wide < 0 ? families.size() : wide, narrow);
    font.setFamilies(families);
    // The font was made with whole points, 8 for 8.25; this puts the exact size back.
    font.setPointSizeF(points);
    return font;
}

void setTextColour(QWidget* widget, std::uint32_t bbggrr)
{
    ui::setPaletteColour(*widget, QPalette::WindowText, bbggrr);
}

void setGround(QWidget* widget, std::uint32_t bbggrr)
{
    ui::setPaletteColour(*widget, QPalette::Window, bbggrr);
    widget->setAutoFillBackground(true);
}

QLabel* caption(QWidget* parent, const char* name, const QString& text, const QRect& place, Qt::Alignment alignment)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    label->setAlignment(alignment | Qt::AlignVCenter);
    fitText(label, alignment);
    return label;
}

void fitText(QWidget* control, Qt::Alignment alignment)
{
    const QRect place = control->geometry();
    if (const auto* label = qobject_cast<QLabel*>(control); label && label->wordWrap()) {
        const int needed = label->heightForWidth(place.width());
        if (needed > place.height())
            control->resize(place.width(), needed);
        return;
    }
    const int needed = control->sizeHint().width();
    if (needed <= place.width())
        return;
    const int extra = needed - place.width();
    // Text needing 70 pixels in a place 50 wide at left 100 starts at 80 when right-aligned, at 90
    // when centred and at 100 otherwise.
    const int left = alignment & Qt::AlignRight ? place.left() - extra
                     : alignment & Qt::AlignHCenter ? place.left() - extra / 2
                                                    : place.left();
    control->setGeometry(std::max(0, left), place.top(), needed, place.height());
}

QLabel* boxLabel(QWidget* parent, const char* name, const QRect& place, std::uint32_t ground, Qt::Alignment alignment)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setLineWidth(1);
    label->setAlignment(alignment | Qt::AlignVCenter);
    setGround(label, ground);
    return label;
}

QComboBox* dropDownList(QWidget* parent, const char* name, const QStringList& entries, const QRect& place)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    list->setEditable(false);
    list->addItems(entries);
    // Adding entries to an empty list selects the first one, so the selection is cleared
    // afterwards.
    list->setCurrentIndex(-1);
    list->setGeometry(place);
    return list;
}

namespace {

// Pairs a left press with the release after it; a press of another button in between cancels the
// pair. The second press of a double click arrives as another event type, so a double click runs
// the handler once.
class ClickWatcher : public QObject {
public:
    ClickWatcher(QObject* parent, std::function<void()> onClick) : QObject(parent), onClick_(std::move(onClick)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            pressed_ = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        else if (event->type() == QEvent::MouseButtonRelease && pressed_
                 && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // The queued call is bound to this watcher, so it is dropped if the widget is
            // destroyed before it runs.
            pressed_ = false;
            // After the widget has handled the release itself.
            QMetaObject::invokeMethod(this, [this] { onClick_(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> onClick_;
    bool pressed_ = false;
};

} // namespace

void onClick(QWidget* widget, std::function<void()> handler)
{
    widget->installEventFilter(new ClickWatcher(widget, std::move(handler)));
}

} // namespace options
