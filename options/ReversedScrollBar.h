#pragma once
// A vertical scroll bar that runs the other way from the usual one: its top end
// is the largest value, so the upper arrow (and the Up key) raises the value
// and the lower arrow lowers it, one step at a time.
//
// Inside, the bar holds the negated value (-highest at the top), so that the
// toolkit's own arrows, page steps, dragging and keys all move it the
// designed way; barValue() and setBarValue() speak of the value itself.

#include <QScrollBar>

namespace options {

class ReversedScrollBar : public QScrollBar {
    Q_OBJECT
public:
    ReversedScrollBar(int lowest, int highest, int initial, QWidget* parent = nullptr);

    int barValue() const { return -value(); }
    // A value outside the bar's range is not taken: the bar keeps its
    // position and false is returned.
    bool setBarValue(int value);

    int lowest() const { return -maximum(); }
    int highest() const { return -minimum(); }

signals:
    void barValueChanged(int value);
};

} // namespace options
