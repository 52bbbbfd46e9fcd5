#pragma once
// The small pieces the options dialog's tabs are made of, placed in twips as
// the dialog is designed: captions, bordered value labels on their coloured
// ground, selection-only drop-down lists, and the fonts of the design.

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QComboBox;
class QLabel;
class QWidget;

namespace options {

// Places a control given in twips relative to the tab control on the page
// that holds it: the page starts below the tab strip, so its origin is
// subtracted.
class TabPlacer {
public:
    TabPlacer(QPoint pageOrigin, double dpi) : origin_(pageOrigin), dpi_(dpi) {}
    QRect operator()(int left, int top, int width, int height) const;
    double dpi() const { return dpi_; }

private:
    QPoint origin_;
    double dpi_;
};

// "MS Sans Serif" at a point size of the design (8.25, 9.75). Where it is not
// installed, the closest stand-in of its width comes first: the dialog is laid
// out for a narrow sans-serif font, and a wide one would not fit its tabs.
QFont sansSerif(double points, bool bold = false);

void setTextColour(QWidget* widget, std::uint32_t bbggrr);
void setGround(QWidget* widget, std::uint32_t bbggrr);

// A caption: no border, the page's ground, its text aligned as given.
QLabel* caption(QWidget* parent, const char* name, const QString& text, const QRect& place,
                Qt::Alignment alignment = Qt::AlignLeft);

// A control whose text needs more room than its designed place (a stand-in
// font wider than the design's) grows to show it whole: a single line grows
// away from the side it is aligned to (both ways when centred), a wrapped
// label grows downwards. Run it once the text and the font are set.
void fitText(QWidget* control, Qt::Alignment alignment = Qt::AlignLeft);
// A value label with a single sunken border on a coloured ground.
QLabel* boxLabel(QWidget* parent, const char* name, const QRect& place, std::uint32_t ground,
                 Qt::Alignment alignment = Qt::AlignLeft);
// A drop-down list to choose from only (no typing), with its entries and no
// entry selected yet.
QComboBox* dropDownList(QWidget* parent, const char* name, const QStringList& entries, const QRect& place);

// Runs `onClick` at each click (a press and a release of the left button) on
// `widget`, after the widget's own handling; `widget` owns the watcher.
void onClick(QWidget* widget, std::function<void()> onClick);

} // namespace options
