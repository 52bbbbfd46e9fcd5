#include "shell/windows/Help.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

namespace shell {

namespace {
const char* const kHelpFileName = "veldoran.html";
const char* const kViewer = "xdg-open";
} // namespace

QString helpFilePath()
{
    return QCoreApplication::applicationDirPath() + u'/' + QString::fromLatin1(kHelpFileName);
}

bool openHelpFile(const QString& path)
{
    const QFileInfo file(path);
    if (!file.isFile())
        return false;
    // Absolute, so that a name beginning with "-" never reads as an option of
    // the viewer. Detached: the viewer outlives a help request and never blocks
    // the logger.
    return QProcess::startDetached(QString::fromLatin1(kViewer), {file.absoluteFilePath()});
}

bool openHelpContents()
{
    return openHelpFile(helpFilePath());
}

} // namespace shell
