#pragma once
// The tab "Triggers": one list of the five actions for each of the four
// trigger inputs (the entry's position is the action code), and the buttons
// "Set defaults" (1, 2, 3, 4) and "Set all to [INACTIVE]" (0, 0, 0, 0).
//
// SetTriggers, run by a change of any list and by either button: unless the
// dialog is loading, saves all four assignments ("Triggers"/"Trigger1" to
// "Trigger4", in that order) and puts each into TriggerActions at once, so the
// next trigger event performs it while the dialog is still open. A list with no
// entry selected (a stored code it does not offer) saves -1.

#include "logger/LoggerContext.h"
#include "options/SetupControls.h"

#include <QObject>

#include <array>
#include <cstdint>

class QComboBox;
class QPushButton;

namespace options {

class TriggersTab : public QObject {
    Q_OBJECT
public:
    TriggersTab(QWidget* page, const TabPlacer& at, logger::LoggerContext& ctx, const bool& loading);

    // Fills each list with the five entries, none selected yet.
    void LoadTriggerDisplay();
    void SetTriggers();
    // Selects in list i the entry of code actions[i]; a code the list does not
    // offer leaves it without a selection.
    void select(const std::array<std::int16_t, 4>& actions);

    std::array<QComboBox*, 4> comboTrigger{};
    std::array<QPushButton*, 2> btnTrigger{};

private:
    logger::LoggerContext& ctx_;
    const bool& loading_;
};

} // namespace options
