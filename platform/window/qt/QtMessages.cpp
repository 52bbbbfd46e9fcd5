#include "platform/window/qt/QtMessages.h"

#include "platform/debug/DebugOutput.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace window {
namespace {

void handleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const bool operatorMustRead = type == QtCriticalMsg || type == QtFatalMsg;
    QString line = qFormatLogMessage(type, context, message);
    // One message, one line: a message that spans lines keeps its words.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray text = line.toUtf8() + '\n';
    debug::write(text.toStdString(), operatorMustRead ? debug::Priority::Warning : debug::Priority::Debug);
    if (operatorMustRead) {
        std::fputs(text.constData(), stderr);
        std::fflush(stderr);
    }
}

} // namespace

void sendQtMessagesToDebugChannel()
{
    qInstallMessageHandler(handleQtMessage);
}

} // namespace window
