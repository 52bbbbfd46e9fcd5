#pragma once
// The control's About box: its name, version, rights notice and telephone
// numbers, laid out in dialog units of its 8-point font.

#include <QDialog>

class AboutDialog : public QDialog {
public:
    explicit AboutDialog(QWidget* parent);
};
