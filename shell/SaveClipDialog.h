#pragma once
// File > Save Clip...: the audio of a time range as one file, cut by the clip
// engine (archive/clip/ClipEngine.h) from the logs that cover it. The dialog
// only reads its own fields; what a clip holds, its gaps and its file are the
// engine's, as veldoran-clip's are.
//
// From and To are typed as veldoran-clip takes them (clip::readClipTime, local
// time; To also as a length after From, "+7m"), prefilled with the range the
// window gives (the selected log's). Save checks what can be checked at once
// (a time that does not read, an end not after the start, a range longer than
// kMaxClipDays, no file named, a folder that is not there or cannot be
// written) and says so in the result line without starting anything.
// Otherwise the logs are found, the clip planned and written on a worker
// thread of the dialog's own: the window, the recording and its rollovers go
// on meanwhile. The progress bar follows the writing; Cancel stops it (no
// file is left) and, when nothing runs, closes the dialog. At the end the
// result line says where the file went and names every gap of silence, or why
// no file was written:
//
//   Saved /home/ann/clip.wav: 2027-01-02 14:28:00.000 to 2027-01-02 14:35:00.000 (420.000 s).
//   Saved ... (420.000 s), with 1 gap of silence:
//   gap 2027-01-02 14:30:02.113 to 2027-01-02 14:30:05.000 (2.887 s): no log
//   Not saved: no log covers 2027-01-02 14:28:00.000 to 2027-01-02 14:35:00.000.
//
// Nothing of the archive is written. Closing the dialog while a clip is being
// written cancels it and waits for the worker to stop (the engine looks at its
// progress call between blocks).

#include "archive/ArchiveIndex.h"
#include "archive/clip/ClipSources.h"

#include <QDialog>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace shell {

// The logs a clip of [fromUs, toUs) may be cut from; called on the dialog's
// worker thread, so it must use objects of its own (see programClipSources).
using ClipSourceFinder = std::function<clip::ClipSources(std::int64_t fromUs, std::int64_t toUs)>;

// The program's: the settings file and the drive map read afresh (the drive
// map read-only) and the archive index opened for reading, at their paths.
ClipSourceFinder programClipSources(std::string settingsPath, std::string driveMapPath,
                                    std::string indexPath = archive::ArchiveIndex::defaultPath());

// A log's audio as [first frame, end) in microseconds: from the index when it
// knows the file (`index` may be null), else from the log's name (to the
// second). nullopt for a name that is no log's.
std::optional<std::pair<std::int64_t, std::int64_t>> logTimeRange(const std::string& nativePath,
                                                                  archive::ArchiveIndex* index);

class SaveClipDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxClipDays = 31;

    SaveClipDialog(ClipSourceFinder findSources, std::int64_t fromUs, std::int64_t toUs,
                   QWidget* parent = nullptr);
    ~SaveClipDialog() override;

    // Save's click.
    void save();
    // Cancel's click.
    void cancel();
    bool busy() const { return worker_.joinable(); }
    QString resultText() const;

    QLineEdit* txtFrom;
    QLineEdit* txtTo;
    QComboBox* cboFormat; // "WAV", "FLAC"
    QLineEdit* txtFile;
    QPushButton* cmdBrowse;
    QPushButton* cmdSave;
    QPushButton* cmdCancel;
    QProgressBar* prgClip;
    QLabel* lblResult;

signals:
    // A clip has been written, or has failed or was cancelled; `saved`: a file
    // is there.
    void clipFinished(bool saved, const QString& result);

protected:
    void reject() override;

private:
    void browse();
    void formatChanged();
    void showResult(const QString& text);
    void finish(bool saved, const QString& text);
    void stopWorker();

    ClipSourceFinder findSources_;
    std::thread worker_;
    std::atomic<bool> cancelled_{false};
    std::atomic<int> permille_{0};
    QTimer* progressTimer_;
};

} // namespace shell
