// veldoran: the continuous audio logger.

#include "CaptureControl.h"
#include "CommandBus.h"
#include "Clock.h"
#include "DriveService.h"
#include "Joystick.h"
#include "MainWindow.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "SingleInstance.h"
#include "StopSignals.h"
#include "TriggerHandler.h"

#include <QApplication>
#include <QDBusConnection>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(logger::keys::kApplication));

    // A second copy brings the running one to the front and ends, having made
    // no folder and written no setting.
    instance::SingleInstance single(QStringLiteral("veldoran"));
    if (!single.acquire()) {
        QApplication::setApplicationDisplayName(QStringLiteral("VD"));
        instance::SingleInstance::activateRunningCopy();
        return 0;
    }

    settings::IniSettingsStore store(settings::IniSettingsStore::defaultPath(logger::keys::kApplication));
    drives::MappedDriveService drives;
    shell::MainWindow window({store, drives, clk::systemClock()}, std::make_unique<logger::CaptureControl>());
    // Other programs' commands and a second copy's activation, over the
    // session bus; the four joystick buttons.
    remote::CommandBus commandBus(window);
    commandBus.serve(QDBusConnection::sessionBus(), [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    // The joystick devices' folder; another one only for tests and benchmarks.
    remote::Joystick joystick(qEnvironmentVariable("VELDORAN_JOYSTICK_DIR", QStringLiteral("/dev/input")));
    remote::TriggerHandler triggers(window.state().triggerActions, window);
    QObject::connect(&joystick, &remote::Joystick::trigger, &window,
                     [&triggers](int input) { triggers.onTrigger(input); });

    // SIGTERM, SIGINT and the end of the desktop session close the window as its
    // close box does, so a running log is stopped and named.
    shell::StopSignals stopSignals([&window] { window.close(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [&window] { window.close(); });

    QObject::connect(&window, &shell::MainWindow::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    window.load();
    return app.exec();
}
