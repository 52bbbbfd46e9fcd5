#include "shell/MainWindow.h"

#include "archive/ArchiveIndex.h"
#include "core/RunStep.h"
#include "library/MciPlayer.h"
#include "library/PlaybackController.h"
#include "library/PlaybackList.h"
#include "library/PlayPanel.h"
#include "logger/DriveInventory.h"
#include "logger/LogRecovery.h"
#include "logger/RecordPanel.h"
#include "logger/SettingRules.h"
#include "logger/Settings.h"
#include "logger/StatusWatch.h"
#include "options/Setup.h"
#include "shell/SaveClipDialog.h"
#include "shell/windows/AboutWindow.h"
#include "shell/windows/DisplayMode.h"
#include "shell/windows/Help.h"
#include "shell/windows/Splash.h"
#include "ui/DialogUnits.h"
#include "ui/UiUnits.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMenuBar>
#include <QTimer>

namespace shell {

using ui::twipsRect;
using ui::vbColor;

MainWindow::MainWindow(Services services, std::unique_ptr<logger::CaptureControl> control, QWidget* parent)
    : QMainWindow(parent), services_(services), control_(std::move(control))
{
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(QStringLiteral("VELDORAN"));
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);
    const double dpi = ui::screenDpi();
    setGeometry(ui::twipsRect(3000, 2235, 8310, 6870, dpi));
    QPalette background = palette();
    background.setColor(QPalette::Window, ui::vbColor(0x00C0C0C0));
    // Disabled texts grey, as on the designed window, rather than the style's
    // light grey that vanishes on this background.
    background.setColor(QPalette::Disabled, QPalette::WindowText, ui::vbColor(0x00808080));
    background.setColor(QPalette::Disabled, QPalette::ButtonText, ui::vbColor(0x00808080));
    setPalette(background);
    setAutoFillBackground(true);

    ctx_ = std::make_unique<logger::LoggerContext>(logger::LoggerContext{
        state_, services_.store, services_.drives, services_.clock, *control_, nullptr, this,
        [] { QCoreApplication::processEvents(); }});
    recorder_ = new logger::LogRecorder(*ctx_, this);
    statusWatch_ = new logger::StatusWatch(*ctx_, *recorder_, this);

    buildMenus();
    auto* central = new QWidget(this);
    setCentralWidget(central);
    pnlRecord_ = new logger::RecordPanel(state_, mnuSetup_, central);
    pnlRecord_->setObjectName(QStringLiteral("pnlRecord"));
    pnlRecord_->setGeometry(ui::twipsRect(60, 30, 4065, 6015, dpi));
    ctx_->panel = pnlRecord_;
    pnlPlay_ = new library::PlayPanel(state_, services_.drives, central);
    lstPlayback_ = pnlPlay_->lstPlayback;
    playback_ = new library::PlaybackController(
        *ctx_,
        {*pnlPlay_->lstPlayback, *pnlPlay_->MCI1, *pnlPlay_->lblStart, *pnlPlay_->lblCurrent, *pnlPlay_->lblEnd,
         *pnlPlay_->sldrPlayback},
        [this] { return playbackPanelHidden(*pnlPlay_); }, this);

    connect(playback_, &library::PlaybackController::logsDeleted, this, [this] {
        tellCatalogue(lstPlayback_->catalogue().logCount() > 0);
        logger::ShowTimeAvailable(*ctx_);
    });
    connect(pnlRecord_, &logger::RecordPanel::startClicked, recorder_, &logger::LogRecorder::requestStart);
    connect(pnlRecord_, &logger::RecordPanel::stopClicked, recorder_, &logger::LogRecorder::requestStop);
}

MainWindow::~MainWindow()
{
    delete splash_.data(); // still up when the window goes within its first seconds
    // The control finishes a file it is still writing as it goes.
    control_->release();
}

void MainWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    mnuSetup_ = file->addAction(QStringLiteral("&Options"));
    mnuSetup_->setObjectName(QStringLiteral("mnuSetup"));
    connect(mnuSetup_, &QAction::triggered, this, &MainWindow::showSetup);
    mnuSaveClip_ = file->addAction(QStringLiteral("Save Clip..."));
    mnuSaveClip_->setObjectName(QStringLiteral("mnuSaveClip"));
    connect(mnuSaveClip_, &QAction::triggered, this, &MainWindow::showSaveClip);
    mnuExit_ = file->addAction(QStringLiteral("E&xit"));
    mnuExit_->setObjectName(QStringLiteral("mnuExit"));
    connect(mnuExit_, &QAction::triggered, this, &MainWindow::exitNow);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    QAction* contents = help->addAction(QStringLiteral("&Help Contents"));
    contents->setObjectName(QStringLiteral("mnuContents"));
    connect(contents, &QAction::triggered, this, [] { openHelpContents(); });
    QAction* about = help->addAction(QStringLiteral("&About"));
    about->setObjectName(QStringLiteral("mnuAbout"));
    connect(about, &QAction::triggered, this, [] { AboutWindow::showAbout(); });
}

void MainWindow::load()
{
    logger::LoggerContext& ctx = *ctx_;
    core::runStep("Load", [&] {
        splash_ = new Splash(this);
        splash_->setAttribute(Qt::WA_DeleteOnClose);
        splash_->show();
    });
    state_.runnerStep = 0;
    core::runStep("Load", [&] { logger::EnumerateDrives(ctx); });
    // Before LoadGoodDrives, which rewrites a drive list whose Drive0 is empty.
    core::runStep("Load", [&] { logger::reportRefusedSettings(ctx, "LoadSettings"); });
    core::runStep("Load", [&] { logger::LoadGoodDrives(ctx); });
    // Logs cut off by a crash or by Exit are finished before anything lists them.
    core::runStep("Load", [&] { logger::RecoverCutLogs(ctx); });
    core::runStep("Load", [&] { logger::RefreshDriveSpace(ctx); });
    core::runStep("Load", [&] { logger::LoadSettings(ctx); });
    core::runStep("Load", [&] {
        if (rescanLogList())
            loadSelectedLog(false);
    });
    core::runStep("Load", [&] { applyDisplayOption(); });
}

bool MainWindow::rescanLogList()
{
    const bool found = lstPlayback_->RefreshPlaybackList();
    tellCatalogue(found);
    return found;
}

void MainWindow::tellCatalogue(bool found)
{
    if (!ctx_->archive)
        return;
    // A refresh that found none leaves the last logs found in the catalogue.
    static const core::LogCatalogStore none;
    core::runStep("RefreshPlaybackList", [&] { ctx_->archive->catalogueChanged(found ? state_.logCatalog : none); });
}

void MainWindow::loadSelectedLog(bool startPlaying)
{
    playback_->LoadPlaybackLog(startPlaying ? 1 : 0);
}

std::size_t MainWindow::logCount() const
{
    return lstPlayback_->catalogue().logCount();
}

void MainWindow::closePlayer()
{
    pnlPlay_->MCI1->command(QStringLiteral("close"));
}

library::MciPlayer& MainWindow::player()
{
    return *pnlPlay_->MCI1;
}

void MainWindow::applyDisplayOption()
{
    arranging_ = true;
    ApplyDisplayMode(*this, *pnlRecord_, *pnlPlay_, services_.store, state_);
    arranging_ = false;
    arrangedFrame_ = frameGeometry().size() - size();
}

void MainWindow::rearrangeForNewFrame()
{
    if (frameGeometry().size() - size() != arrangedFrame_ && !arranging_ && pnlPlay_ && shouldReapplyOnResize(*this))
        applyDisplayOption();
}

void MainWindow::showSetup()
{
    core::runStep("mnuSetup", [&] {
        options::Setup setup(*ctx_, [this] { applyDisplayOption(); }, this);
        setup.exec();
        // The event loop can end under the dialog (the program is ending): it
        // still closes as it always does, saving the limits.
        if (setup.isVisible())
            setup.close();
    });
}

void MainWindow::showSaveClip()
{
    if (saveClip_) {
        saveClip_->raise();
        saveClip_->activateWindow();
        return;
    }
    // The selected log's range; without one, the five minutes up to now.
    std::int64_t toUs = services_.clock.now().toMSecsSinceEpoch() * 1000;
    std::int64_t fromUs = toUs - 5 * 60 * std::int64_t{1'000'000};
    core::runStep("mnuSaveClip", [&] {
        const int row = lstPlayback_->currentRow();
        const int entry = row >= 0 ? lstPlayback_->itemData(row) : -1;
        if (entry < 0 || entry >= static_cast<int>(state_.logCatalog.size()))
            return;
        const auto native = services_.drives.nativePath(state_.logCatalog[static_cast<std::size_t>(entry)].path);
        if (!native)
            return;
        // Reading never waits for the program's writer (WAL).
        archive::ArchiveIndex index(archive::ArchiveIndex::defaultPath(), archive::ArchiveIndex::Mode::Read);
        if (const auto range = logTimeRange(native->string(), &index)) {
            fromUs = range->first;
            toUs = range->second;
        }
    });
    saveClip_ = new SaveClipDialog(clipSources_, fromUs, toUs, this);
    saveClip_->setAttribute(Qt::WA_DeleteOnClose);
    saveClip_->show();
}

void MainWindow::startRecord()
{
    recorder_->requestStart();
}

void MainWindow::stopRecord()
{
    recorder_->requestStop();
}

void MainWindow::playerCommand(const QString& command)
{
    pnlPlay_->MCI1->command(command);
}

void MainWindow::exitNow()
{
    exiting_ = true;
    control_->release();
    QCoreApplication::exit(0);
}

void MainWindow::reloadSettings()
{
    core::runStep("ReloadSettings", [&] { logger::ReloadSettings(*ctx_); });
    core::runStep("ReloadSettings", [&] { applyDisplayOption(); });
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!exiting_ && !recorder_->isClosing())
        recorder_->closeWindow();
    event->accept();
    pnlPlay_->MCI1->command(QStringLiteral("close"));
    // Closed before the splash showed it, the window was never visible, so the
    // application would not notice its last window going.
    emit closed();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The window keeps the size of its display option: a change is undone.
    if (!arranging_ && pnlPlay_ && shouldReapplyOnResize(*this))
        applyDisplayOption();
}

bool MainWindow::event(QEvent* event)
{
    // The display option's sizes include the frame, and a window manager may
    // frame the window only once it is on the screen, with no resize or move
    // of it: the first paint after that sees the frame, and the window is
    // arranged for it once the paint is done.
    if (event->type() == QEvent::Paint && frameGeometry().size() - size() != arrangedFrame_)
        QMetaObject::invokeMethod(this, &MainWindow::rearrangeForNewFrame, Qt::QueuedConnection);
    return QMainWindow::event(event);
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && !arranging_ && pnlPlay_ && shouldReapplyOnResize(*this))
        applyDisplayOption();
}

} // namespace shell
