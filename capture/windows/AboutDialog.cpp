#include "capture/windows/AboutDialog.h"

#include "ui/DialogUnits.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

struct Item {
    QRect dialogUnits;
    const char* text;
};

// In tab order, as the dialog lays them out.
const Item kTexts[] = {
    {{37, 5, 170, 8}, "Peltavox Control, Version 1.0"},
    {{37, 17, 170, 8}, "Copyright \u00A9 1996 Tolvenco. All rights reserved."},
};
const Item kTelephoneTexts[] = {
    {{37, 42, 167, 11}, "Co-developer: telephone +1 555 0142, fax +1 555 0143"},
    {{37, 32, 149, 8}, "Tolvenco: telephone +1 555 0100"},
};

const QRect kOkButton(220, 10, 32, 14);
// The least room kept between a text and what is to its right.
constexpr int kGap = 4;

} // namespace

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("IDD_ABOUTBOX_PELTAVOX"));
    setWindowTitle(QStringLiteral("About Peltavox Control"));
    setModal(true);
    const QFont font = ui::legacyFont(QStringLiteral("MS Sans Serif"), 8);
    setFont(font);
    const QRect frame = ui::dialogUnitsToPixels(QRect(34, 22, 260, 55), font);
    setFixedSize(frame.size());
    move(frame.topLeft());

    // The layout's widths fit its texts in the font it was drawn for; where a
    // text needs more in the font used here, its label is widened into the
    // free room to its right (up to the OK button beside it, else to the
    // dialog's edge), so that no line is cut off.
    const QRect okButton = ui::dialogUnitsToPixels(kOkButton, font);
    const int gap = ui::dialogUnitsToPixels(QSize(kGap, 0), font).width();
    auto addLabel = [&](const Item& item) {
        auto* label = new QLabel(QString::fromUtf8(item.text), this);
        QRect bounds = ui::dialogUnitsToPixels(item.dialogUnits, font);
        const bool besideButton = bounds.top() <= okButton.bottom() && bounds.bottom() >= okButton.top();
        const int room = (besideButton ? okButton.left() : frame.width()) - gap - bounds.left();
        bounds.setWidth(std::max(bounds.width(), std::min(label->sizeHint().width(), room)));
        label->setGeometry(bounds);
    };
    for (const Item& item : kTexts)
        addLabel(item);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setDefault(true);
    ok->setGeometry(okButton);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    for (const Item& item : kTelephoneTexts)
        addLabel(item);
}
