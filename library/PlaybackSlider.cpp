#include "library/PlaybackSlider.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

namespace library {

PlaybackSlider::PlaybackSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

void PlaybackSlider::mousePressEvent(QMouseEvent* event)
{
    // Only a plain left press on the track, of a slider that has a range.
    if (event->button() != Qt::LeftButton || event->buttons() != Qt::LeftButton || minimum() == maximum()) {
        QSlider::mousePressEvent(event);
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const QPoint at = event->position().toPoint();
    if (handle.contains(at)) {
        QSlider::mousePressEvent(event);
        return;
    }
    // The value whose handle is centred on the pointer, as the slider maps a
    // dragged handle to a value.
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const bool horizontal = orientation() == Qt::Horizontal;
    const int length = horizontal ? handle.width() : handle.height();
    const int first = horizontal ? groove.left() : groove.top();
    const int last = (horizontal ? groove.right() : groove.bottom()) - length + 1;
    const int pointer = (horizontal ? at.x() : at.y()) - length / 2;
    setSliderPosition(
        QStyle::sliderValueFromPosition(minimum(), maximum(), pointer - first, last - first, option.upsideDown));

    // Take hold of the handle where it now stands: the press goes on as one on
    // the handle, whichever pixel the value's rounding put it at.
    initStyleOption(&option);
    const QPointF onHandle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this).center();
    QMouseEvent press(event->type(), onHandle, mapToGlobal(onHandle), event->button(), event->buttons(),
                      event->modifiers(), event->pointingDevice());
    QSlider::mousePressEvent(&press);
    event->setAccepted(press.isAccepted());
}

} // namespace library
