/*
 * Starts and ends the one QApplication of a program that begins without Qt, keeping it and the
 * message loop it displaced in file statics between the two calls.
 */
#include "platform/window/qt/WidgetApplication.h"

#include "platform/window/ToolkitPlatform.h"
#include "platform/window/qt/QtMessageLoop.h"
#include "platform/window/qt/QtMessages.h"

#include <QApplication>

#include <memory>

namespace {

std::unique_ptr<QApplication> application;
window::MessageLoop* loopBefore = nullptr;

} // namespace

#define WIDGET_APPLICATION_EXPORT __attribute__((visibility("default")))

WIDGET_APPLICATION_EXPORT window::MessageLoop* veldoranWidgetApplicationStart(int* argc, char** argv,
                                                                             const char* applicationName)
{
    if (QCoreApplication::instance() || !argc)
        return nullptr;
    // Installed before the application is constructed, so that what Qt says while it loads its
    // platform plugin also reaches the debug channel.
    window::sendQtMessagesToDebugChannel();
    application = std::make_unique<QApplication>(*argc, argv);
    window::sayWhereWindowsShow(QGuiApplication::platformName().toStdString());
    if (applicationName)
        QCoreApplication::setApplicationName(QString::fromUtf8(applicationName));
    loopBefore = window::setMessageLoop(&window::qtMessageLoop());
    return &window::qtMessageLoop();
}

WIDGET_APPLICATION_EXPORT void veldoranWidgetApplicationEnd()
{
    if (!application)
        return;
    // The earlier loop goes back first, so Qt's loop is no longer installed when the application
    // is destroyed.
    window::setMessageLoop(loopBefore);
    application.reset();
}
