#pragma once
// The main window `Main`: the record panel and the playback panel side by side,
// the File and Help menus, the capture control `Peltavox1`, and the start-up and
// closing of the program.
//
// The window is created hidden; its start-up sequence (load()) runs the
// procedures in their fixed order and shows the splash, whose timer shows the
// window. Closing it (close box, SIGTERM, SIGINT, the end of the session) stops
// and names a running log; Exit ends the program at once. File > Save Clip...
// opens the clip dialog (SaveClipDialog.h) beside the window.

#include "core/ProgramState.h"
#include "logger/CaptureControl.h"
#include "logger/LoggerContext.h"
#include "logger/LogRecorder.h"
#include "logger/PlaybackHooks.h"
#include "platform/clock/Clock.h"
#include "platform/drives/DriveService.h"
#include "platform/settings/SettingsStore.h"
#include "remote/Commands.h"
#include "shell/SaveClipDialog.h"
#include "shell/windows/Splash.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class QAction;

namespace library {
class PlaybackController;
class PlaybackList;
class PlayPanel;
class MciPlayer;
}
namespace logger {
class RecordPanel;
class StatusWatch;
}

namespace shell {


class MainWindow : public QMainWindow, private logger::PlaybackHooks, public remote::Commands {
    Q_OBJECT
public:
    struct Services {
        settings::SettingsStore& store;
        drives::DriveService& drives;
        clk::Clock& clock;
    };
    // `control` is Peltavox1; the window owns it from here on.
    MainWindow(Services services, std::unique_ptr<logger::CaptureControl> control, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The start-up sequence: splash, drives, space, settings, the playback list
    // and the newest log, the display option. The window itself stays hidden
    // until the splash's timer shows it.
    void load();
    // E&xit: ends the program at once, without the closing steps.
    void exitNow();
    // SIGHUP: the settings read again from the store and put into force as
    // the options dialog puts its changes (logger::ReloadSettings), the display
    // option included; the running log goes on.
    void reloadSettings();

    // The one command path of the buttons, the triggers and other programs.
    void startRecord() override;
    void stopRecord() override;
    void playerCommand(const QString& command) override;

    // Where what happens to the logs is told from here on (the archive
    // index's keeper); null: nowhere. Set before load(), so that the logs
    // recovered and first listed are told.
    void setArchiveEvents(logger::ArchiveEvents* events) { ctx_->archive = events; }

    // Where File > Save Clip... finds its logs (see SaveClipDialog.h); without
    // it a clip finds none.
    void setClipSources(ClipSourceFinder find) { clipSources_ = std::move(find); }
    // The Save Clip dialog while it is open.
    SaveClipDialog* saveClipDialog() const { return saveClip_; }

    core::ProgramState& state() { return state_; }
    logger::LogRecorder& recorder() { return *recorder_; }
    // The status for monitoring, which the program serves on the session bus.
    logger::StatusWatch& statusWatch() { return *statusWatch_; }
    logger::RecordPanel& recordPanel() { return *pnlRecord_; }
    library::PlaybackList& playbackList() { return *lstPlayback_; }
    logger::CaptureControl& captureControl() { return *control_; }
    library::PlayPanel& playPanel() { return *pnlPlay_; }
    library::MciPlayer& player();
    library::PlaybackController& playback() { return *playback_; }
    Splash* splash() const { return splash_; }
    QAction* setupAction() const { return mnuSetup_; }

signals:
    // The window has closed (its closing steps are done): the program ends.
    void closed();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool rescanLogList() override;
    void loadSelectedLog(bool startPlaying) override;
    void closePlayer() override;
    std::size_t logCount() const override;
    // The catalogue as the last refresh left it, to the archive.
    void tellCatalogue(bool found);
    void buildMenus();
    void applyDisplayOption();
    // Arranges the window again when its frame is not the one it was arranged for.
    void rearrangeForNewFrame();
    // &Options: the options dialog, modal, made afresh for this opening.
    void showSetup();
    // Save Clip...: the dialog, not modal, prefilled with the selected log's range.
    void showSaveClip();

    Services services_;
    std::unique_ptr<logger::CaptureControl> control_;
    core::ProgramState state_;
    std::unique_ptr<logger::LoggerContext> ctx_;
    logger::LogRecorder* recorder_ = nullptr;
    logger::StatusWatch* statusWatch_ = nullptr;
    logger::RecordPanel* pnlRecord_ = nullptr;
    library::PlayPanel* pnlPlay_ = nullptr;
    library::PlaybackList* lstPlayback_ = nullptr;
    library::PlaybackController* playback_ = nullptr;
    QAction* mnuSetup_ = nullptr;
    QAction* mnuSaveClip_ = nullptr;
    QAction* mnuExit_ = nullptr;
    QPointer<SaveClipDialog> saveClip_;
    ClipSourceFinder clipSources_;
    QPointer<Splash> splash_;
    bool exiting_ = false;
    bool arranging_ = false;
    // What the frame added to the window's size at the last arrangement.
    QSize arrangedFrame_;
};

} // namespace shell
