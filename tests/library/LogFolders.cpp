/*
 * Makes real folders stand for drives: construction maps C and D, while a log folder appears only
 * once logFolder or addFile asks for it, so a test can keep a drive without one. The name helpers
 * give the end as a bare time, with no day of its own.
 */
#include "tests/library/LogFolders.h"

#include <fstream>
#include <stdexcept>

LogFolders::LogFolders()
{
    for (char letter : {'C', 'D'}) {
        std::filesystem::create_directories(driveFolder(letter));
        drives_.setDrive(letter, {driveFolder(letter)});
    }
}

std::filesystem::path LogFolders::driveFolder(char letter) const { return root_.path() / std::string(1, letter); }

std::filesystem::path LogFolders::logFolder(char letter)
{
    const auto folder = driveFolder(letter) / "Veldoran Log Data";
    std::filesystem::create_directories(folder);
    return folder;
}

void LogFolders::addFile(char letter, const std::string& name)
{
    std::ofstream file(logFolder(letter) / name);
    // Stops the test rather than let it run without the file.
    if (!file)
        throw std::runtime_error("cannot create " + name);
}

std::string finishedLogName(const QDateTime& start, const QTime& end)
{
    return start.toString(QStringLiteral("yyMMddHHmmss")).toStdString() + "  - " +
           end.toString(QStringLiteral("HHmmss")).toStdString() + ".wav";
}

std::string recordingLogName(const QDateTime& start)
{
    return start.toString(QStringLiteral("yyMMddHHmmss")).toStdString() + " .wav";
}
