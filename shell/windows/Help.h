#pragma once
// The help file: veldoran.html in the program's folder (the folder of the
// executable, whatever the current folder), where the build puts it, or else
// in the data folder of the installation the program is part of
// (share/veldoran beside its bin folder). It is opened with the desktop's
// viewer (xdg-open) started with an argument list, never through a shell. A
// missing viewer or file is ignored.

#include <QString>

namespace shell {

QString helpFilePath();
// The help file of a program in `programFolder`: the one beside it when there
// is one, else the installed one when there is that, else (neither being there)
// the one beside it.
QString helpFilePathFor(const QString& programFolder);
// False when nothing could be started (no file, no viewer); nothing is shown.
bool openHelpContents();

// Opens `path` (made absolute) with the viewer, passed as one argument whatever it
// holds. False when `path` is not an existing file or the viewer (xdg-open,
// found on PATH) cannot be started.
bool openHelpFile(const QString& path);

} // namespace shell
