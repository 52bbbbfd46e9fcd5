#include "shell/windows/Help.h"

#include <QCoreApplication>
#include <QDir>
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
    return helpFilePathFor(QCoreApplication::applicationDirPath());
}

QString helpFilePathFor(const QString& programFolder)
{
    const QString beside = programFolder + u'/' + QString::fromLatin1(kHelpFileName);
    const QString installed = QDir::cleanPath(programFolder + u'/' + QStringLiteral(VELDORAN_HELP_FOLDER_FROM_PROGRAM)
                                              + u'/' + QString::fromLatin1(kHelpFileName));
    return !QFileInfo(beside).isFile() && QFileInfo(installed).isFile() ? installed : beside;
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
