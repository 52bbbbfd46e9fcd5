// veldoran: the continuous audio logger.

#include "archive/IndexWriter.h"
#include "core/SettingsKeys.h"
#include "logger/CaptureControl.h"
#include "logger/StatusWatch.h"
#include "platform/clock/Clock.h"
#include "platform/drives/DriveService.h"
#include "platform/drives/MappedDriveService.h"
#include "platform/instance/SingleInstance.h"
#include "platform/service/ServiceNotifier.h"
#include "platform/settings/IniSettingsStore.h"
#include "platform/settings/SettingsStore.h"
#include "platform/window/ToolkitPlatform.h"
#include "platform/window/qt/QtMessages.h"
#include "remote/bus/CommandBus.h"
#include "remote/triggers/Joystick.h"
#include "remote/triggers/TriggerHandler.h"
#include "shell/ArchiveKeeper.h"
#include "shell/MainWindow.h"
#include "shell/Monitoring.h"
#include "shell/app/CommandLine.h"
#include "shell/app/ControlRegistration.h"
#include "shell/app/ServiceWatchdog.h"
#include "shell/windows/StopSignals.h"

#include <QApplication>
#include <QDBusConnection>
#include <QTimer>

#include <cstdio>
#include <optional>

int main(int argc, char** argv)
{
    const app::CommandLine options = app::readCommandLine(argc, argv);
    if (options.endWith)
        return *options.endWith;
    // Started by a service manager or without a display, the program records
    // with its windows offscreen rather than end for want of a display; Qt's
    // own messages go to the debug channel, keeping standard error for what
    // an operator must read.
    window::chooseToolkitPlatform(argc, argv);
    window::sendQtMessagesToDebugChannel();
    QApplication app(argc, argv);
    window::sayWhereWindowsShow(QGuiApplication::platformName().toStdString());
    QApplication::setApplicationName(QString::fromLatin1(core::keys::kApplication));
    QApplication::setDesktopFileName(QStringLiteral("org.veldoran.Veldoran"));

    // A second copy brings the running one to the front and ends, having made
    // no folder and written no setting. When it cannot, it says why it ends:
    // otherwise nothing at all would show that the program was started.
    instance::SingleInstance single(QStringLiteral("veldoran"));
    if (!single.acquire()) {
        QApplication::setApplicationDisplayName(QStringLiteral("VD"));
        if (!instance::SingleInstance::activateRunningCopy())
            std::fputs("veldoran: VELDORAN is already running; it could not be brought to the front\n", stderr);
        return 0;
    }

    settings::IniSettingsStore store(settings::IniSettingsStore::defaultPath(core::keys::kApplication));
    drives::MappedDriveService drives;
    // A disk or a network share mounted since the first start gets its letter
    // now, as the first start gives them; the letters given keep their folders.
    drives.mapNewVolumes();
    shell::registerCaptureControl();
    // The archive index, written by a worker of its own; made before the window
    // and gone after it, so that the closing's finished log is written too.
    archive::IndexWriter indexWriter;
    shell::ArchiveKeeper archiveKeeper(indexWriter, drives, clk::systemClock());
    shell::MainWindow window({store, drives, clk::systemClock()}, std::make_unique<logger::CaptureControl>());
    window.setArchiveEvents(&archiveKeeper);
    window.setClipSources(shell::programClipSources(store.path(), drives.mapPath()));
    archiveKeeper.watchStatus(window.statusWatch());
    // Other programs' commands and a second copy's activation, over the
    // session bus; the four joystick buttons.
    remote::CommandBus commandBus(window);
    commandBus.serve(QDBusConnection::sessionBus(), [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    // The logger's status for monitoring with its alarms, served with the commands.
    shell::Monitoring monitoring(store, store.path(), clk::systemClock(), window.recorder(), window.statusWatch());
    QObject::connect(&monitoring, &shell::Monitoring::statusChanged, &commandBus, &remote::CommandBus::publishStatus);
    monitoring.centre().addChannel(archiveKeeper.alarmChannel());
    // The joysticks in the device folder (another one only for tests and
    // benchmarks, see platform/joystick/ButtonDevices.h).
    remote::Joystick joystick;
    remote::TriggerHandler triggers(window.state().triggerActions, window);
    QObject::connect(&joystick, &remote::Joystick::trigger, &window,
                     [&triggers](int input) { triggers.onTrigger(input); });

    // SIGTERM, SIGINT and the end of the desktop session close the window as its
    // close box does, so a running log is stopped and named. SIGHUP reads the
    // settings file again and leaves the running log as it is.
    shell::StopSignals stopSignals([&window] { window.close(); }, [&window] { window.reloadSettings(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [&window] { window.close(); });

    QObject::connect(&window, &shell::MainWindow::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    // The service manager learns when the start-up is over, what the logger
    // does, and that the user-interface thread still runs its events.
    shell::ServiceWatchdog serviceWatchdog(service::systemServiceNotifier(), window);
    window.load();
    monitoring.start();
    serviceWatchdog.started();
    // Once the start-up has finished, as if the operator pressed Start Record.
    if (options.record)
        QTimer::singleShot(0, &window, [&window] { window.startRecord(); });
    return app.exec();
}
