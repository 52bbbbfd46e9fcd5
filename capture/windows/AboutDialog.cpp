#include "capture/windows/AboutDialog.h"

#include "ui/DialogUnits.h"

#include <QLabel>
#include <QPushButton>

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

    auto addLabel = [&](const Item& item) {
        auto* label = new QLabel(QString::fromUtf8(item.text), this);
        label->setGeometry(ui::dialogUnitsToPixels(item.dialogUnits, font));
    };
    for (const Item& item : kTexts)
        addLabel(item);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setDefault(true);
    ok->setGeometry(ui::dialogUnitsToPixels(QRect(220, 10, 32, 14), font));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    for (const Item& item : kTelephoneTexts)
        addLabel(item);
}
