/*
 * Builds a two-drive test setup in one temporary folder: each letter gets a real subfolder, which
 * the fake drive service is told to serve as that drive. Files are written straight to disk, while
 * code under test reaches the same files through the service. Path lookups create the log folder
 * on demand, so asking for a file's time can create a folder too.
 */
#include "tests/library/LogFolders.h"

#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>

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

void LogFolders::addFile(char letter, const std::string& name, std::int64_t modified)
{
    {
        // The inner scope closes the stream before the time is set, so that no later flush or
        // close touches the file.
        std::ofstream file(logFolder(letter) / name);
        if (!file)
            throw std::runtime_error("cannot create " + name);
    }
    setModified(letter, name, modified);
}

void LogFolders::setModified(char letter, const std::string& name, std::int64_t modified)
{
    // Both times, as the recorder sets them: a folder watch sees the change.
    const timespec time{static_cast<time_t>(modified / 1'000'000'000), static_cast<long>(modified % 1'000'000'000)};
    const timespec times[2] = {time, time};
    if (::utimensat(AT_FDCWD, (logFolder(letter) / name).c_str(), times, 0) != 0)
        throw std::runtime_error("cannot set the time of " + name);
}

std::int64_t LogFolders::modified(char letter, const std::string& name)
{
    struct stat st {};
    if (::stat((logFolder(letter) / name).c_str(), &st) != 0)
        throw std::runtime_error("cannot read the time of " + name);
    return std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
}

std::string finishedLogName(const QDateTime& start, const QTime& end)
{
    // A start of 1996-03-15 14:30:00 and an end of 15:00:00 give "960315143000  - 150000.wav"; the
    // end's day is not in the name.
    return start.toString(QStringLiteral("yyMMddHHmmss")).toStdString() + "  - " +
           end.toString(QStringLiteral("HHmmss")).toStdString() + ".wav";
}

std::string recordingLogName(const QDateTime& start)
{
    return start.toString(QStringLiteral("yyMMddHHmmss")).toStdString() + " .wav";
}
