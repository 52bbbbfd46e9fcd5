#pragma once
// The options dialog `Setup`, "VELDORAN Options": six tabs ("Recording",
// "Drives", "Drive Selection", "Triggers", "Time Limits", "Size Limits"), the
// display option buttons, "Done" and the maker's logo with its shadow.
//
// Made afresh at each opening and shown modally; fixed size, centred on the
// screen, always opening on "Recording". The constructor runs Load: it fills
// every control from the shared state and the settings store, with `loading()`
// set until the dialog is first painted, so that selecting the stored entries
// runs the change handlers without saving anything.
//
// What is saved when: the format, the drive selection and the trigger
// assignments at each change (the tabs); the limits, the ticks switch and the
// display option at closing, which "Done", the close box and Escape all run
// alike and which is never refused. Closing saves "Limits"/"MaxTime",
// "Reserve", "AutoDelete", "Audio"/"Click" and, when one of its buttons is on,
// "Display"/"Option" (then DisplayOption), applies the display mode, and puts
// the limits and the ticks switch into force.
//
// The dialog is modal for the operator only: timers, the capture control,
// triggers and commands from other programs go on while it is open.

#include "logger/LoggerContext.h"

#include <QDialog>

#include <array>
#include <functional>

class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace options {

class DriveSelectionTab;
class DrivesTab;
class RecordingTab;
class SizeLimitsTab;
class TimeLimitsTab;
class TriggersTab;

class Setup : public QDialog {
    Q_OBJECT
public:
    // `applyDisplayOption` arranges the main window for the stored display option.
    Setup(logger::LoggerContext& ctx, std::function<void()> applyDisplayOption, QWidget* parent = nullptr);
    ~Setup() override;

    bool loading() const { return loading_; }

    // The public procedures of the form.
    void SetStats();
    void BuildGraph();
    void LoadTriggerDisplay();
    void SetTriggers();

    QTabWidget* SSTab1 = nullptr;
    std::array<QRadioButton*, 3> optDisplay{};
    QPushButton* Done = nullptr;
    QLabel* Image1 = nullptr;
    QWidget* Shape1 = nullptr;

    RecordingTab& recording() { return *recording_; }
    DrivesTab& drives() { return *drives_; }
    DriveSelectionTab& driveSelection() { return *driveSelection_; }
    TriggersTab& triggers() { return *triggers_; }
    TimeLimitsTab& timeLimits() { return *timeLimits_; }
    SizeLimitsTab& sizeLimits() { return *sizeLimits_; }

    // Tab positions, in the order of the captions.
    enum Tab { Recording, Drives, DriveSelection, Triggers, TimeLimits, SizeLimits };

protected:
    void paintEvent(QPaintEvent* event) override;
    void done(int result) override;

private:
    void build();
    void load();
    void unload();
    void BuildChart();

    logger::LoggerContext& ctx_;
    std::function<void()> applyDisplayOption_;
    bool loading_ = false;
    bool unloaded_ = false;
    RecordingTab* recording_ = nullptr;
    DrivesTab* drives_ = nullptr;
    DriveSelectionTab* driveSelection_ = nullptr;
    TriggersTab* triggers_ = nullptr;
    TimeLimitsTab* timeLimits_ = nullptr;
    SizeLimitsTab* sizeLimits_ = nullptr;
};

} // namespace options
