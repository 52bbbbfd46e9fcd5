#pragma once
// The tab "Recording": the format lists `Samples`, `Bits` and `Channels`, the
// estimates `BPH` (space per hour), `TA` (recording time available) and
// `Quality`, and the frame's check box `chkAudioClick`.
//
// SetStats: unless the dialog is loading, saves the three list positions
// ("RecordProperties"/"Samples", "Bits", "Channels", in that order); runs
// LoadSettings, which gives the capture control the format and the main
// window's record panel its labels; then sets CurrentBytesPerSecond and the
// three estimates. Each step runs even if an earlier one failed. A change of
// any list runs it (and, as the lists are filled, so does selecting the stored
// entries: `loading` keeps that from saving).
//
// While a log is being recorded (started by a trigger or a command while the
// dialog is open), the chosen format is saved and given to the control all the
// same, which records it from its next log on; CurrentBytesPerSecond keeps the
// running log's format, and the estimates show the chosen one.

#include "logger/LoggerContext.h"
#include "options/SetupControls.h"

#include <QObject>

class QCheckBox;
class QComboBox;
class QLabel;
class QWidget;

namespace options {

class RecordingTab : public QObject {
    Q_OBJECT
public:
    RecordingTab(QWidget* page, const TabPlacer& at, logger::LoggerContext& ctx, const bool& loading);

    void SetStats();

    QComboBox* Samples = nullptr;
    QComboBox* Bits = nullptr;
    QComboBox* Channels = nullptr;
    QLabel* BPH = nullptr;
    QLabel* TA = nullptr;
    QLabel* Quality = nullptr;
    QCheckBox* chkAudioClick = nullptr;

private:
    logger::LoggerContext& ctx_;
    const bool& loading_;
};

} // namespace options
