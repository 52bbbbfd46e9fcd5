#pragma once
// The tabs "Time Limits" (the longest log in minutes, `scrMaxTime` with its
// label `lblMaxTime`, and `chkAutoDelete`) and "Size Limits" (the space to keep
// free on each drive in megabytes, `scrReserve` with `lblReserve`). Each label
// follows every change of its bar. The values take effect only when the dialog
// closes, which saves them; until then the logger keeps the limits it had.

#include "options/SetupControls.h"

#include <QObject>

class QCheckBox;
class QLabel;

namespace options {

class ReversedScrollBar;

class TimeLimitsTab : public QObject {
    Q_OBJECT
public:
    TimeLimitsTab(QWidget* page, const TabPlacer& at);

    ReversedScrollBar* scrMaxTime = nullptr; // 1 to 60 minutes, at 1 before the dialog loads
    QLabel* lblMaxTime = nullptr;
    QCheckBox* chkAutoDelete = nullptr;
};

class SizeLimitsTab : public QObject {
    Q_OBJECT
public:
    SizeLimitsTab(QWidget* page, const TabPlacer& at);

    ReversedScrollBar* scrReserve = nullptr; // 10 to 100 megabytes, at 60 before the dialog loads
    QLabel* lblReserve = nullptr;
};

} // namespace options
