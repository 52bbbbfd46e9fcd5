/*
 * Mirrors a scroll bar by storing negated values and negating them again on the way out.
 */
#include "options/ReversedScrollBar.h"

namespace options {

ReversedScrollBar::ReversedScrollBar(int lowest, int highest, int initial, QWidget* parent)
    : QScrollBar(Qt::Vertical, parent)
{
    setRange(-highest, -lowest);
    setSingleStep(1);
    setPageStep(1);
    setValue(-initial);
    connect(this, &QScrollBar::valueChanged, this, [this](int value) { emit barValueChanged(-value); });
}

bool ReversedScrollBar::setBarValue(int value)
{
    // Checked first because setValue would clamp: 75 on a 1 to 60 bar would become 60.
    if (value < lowest() || value > highest())
        return false;
    setValue(-value);
    return true;
}

} // namespace options
