/*
 * Runs the real program as a child process and reads its behaviour from outside: status and
 * commands go over a private D-Bus session, logs come from the mapped drive's folder, messages
 * from debug.log. The constructor prepares the drive map and the environment, and start()
 * registers the capture control, connects the client and launches the child. The polling waits
 * sleep in QProcess::waitForFinished, so they need no event loop. The free functions at the end
 * read times out of log names and file metadata.
 */
#include "tests/support/running/RunningProgram.h"

#include "library/catalog/LogName.h"
#include "logger/LogRecovery.h"
#include "tests/support/running/SmallDrive.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/ServerRegistration.h"
#include "tests/support/StopChild.h"
#include "tests/support/bus/ProgramEnvironment.h"
#include "tests/support/bus/StatusOnTheBus.h"

#include <QDBusMessage>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QTime>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace apptest {

namespace fs = std::filesystem;

RunningProgram::RunningProgram(const fs::path& root, const fs::path& drive) : root_(root), drive_(drive)
{
    mapDriveC(root_, drive_);
    env_ = programEnvironment(bus_, root_);
}

RunningProgram::~RunningProgram()
{
    testsupport::stopChild(process_);
}

void RunningProgram::writeSettings(const std::string& ini)
{
    fs::create_directories(root_ / "config/Veldoran");
    std::ofstream(root_ / "config/Veldoran/Veldoran.ini") << ini;
}

std::string RunningProgram::start(const QStringList& arguments)
{
    if (bus_.address().isEmpty())
        return "no private bus: " + bus_.error().toStdString();
    if (const std::string problem = testsupport::registerServer(PELTAVOX_LIBRARY, (root_ / "data").string());
        !problem.empty())
        return "the capture control is not registered: " + problem;
    client_ = bus_.connect();
    process_.setProcessEnvironment(env_);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(VELDORAN_PROGRAM, arguments);
    if (!process_.waitForStarted(10000))
        return "the program did not start: " + process_.errorString().toStdString();
    // Its bus name is there once main() serves: the first status read works.
    if (!waitUntil([&] { return !status().isEmpty(); }, 15000))
        return "the program does not answer on the bus: " + output();
    return {};
}

bool RunningProgram::waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Tested before the deadline and the process state, so a condition that already holds
        // counts even with a timeout of 0 or after the program has ended.
        if (done())
            return true;
        if (deadline.hasExpired() || process_.state() != QProcess::Running)
            return false;
        // Serves as the sleep between polls and lets QProcess notice the child's exit, which ends
        // the loop early.
        process_.waitForFinished(20);
    }
}

void RunningProgram::pause(int ms)
{
    const QDeadlineTimer deadline(ms);
    // At least 1 ms per wait, so that a remainder rounded down to 0 does not make the loop spin.
    while (!deadline.hasExpired() && process_.state() == QProcess::Running)
        process_.waitForFinished(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
}

bool RunningProgram::terminate()
{
    // A program that ended earlier, even with status 0, did not end by this signal and counts as a
    // failure.
    if (process_.state() != QProcess::Running)
        return false;
    ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    // A child killed by an unhandled SIGTERM reports CrashExit, so true needs a program that
    // catches the signal and leaves normally.
    return process_.waitForFinished(20000) && process_.exitStatus() == QProcess::NormalExit &&
           process_.exitCode() == 0;
}

QVariantMap RunningProgram::status()
{
    return statusProperties(client_);
}

bool RunningProgram::execute(const QString& command)
{
    QDBusMessage call = QDBusMessage::createMethodCall("org.veldoran.VELDORAN", "/VELDORAN", "org.veldoran.Dde",
                                                       "Execute");
    call << command;
    // An error reply or 5 s without an answer gives another message type, and so false.
    return client_.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

std::vector<std::string> RunningProgram::logs() const
{
    return smalldrive::filesIn(logFolder().string());
}

std::vector<std::string> RunningProgram::recordingLogs() const
{
    std::vector<std::string> names = logs();
    std::erase_if(names, [](const std::string& name) { return !logger::isRecordingName(name); });
    return names;
}

bool RunningProgram::logGrows(int ms)
{
    // A file that cannot be read counts as 0 bytes, so a vanished log never passes for a grown
    // one.
    const auto sizeOf = [&](const std::string& name) {
        std::error_code error;
        const auto size = fs::file_size(logFolder() / name, error);
        return error ? std::uintmax_t{0} : size;
    };
    // Exactly one recording log must exist, and the same list must be there at the end: if the
    // program moves on to a new log meanwhile, the answer is false although the first one grew.
    const std::vector<std::string> before = recordingLogs();
    if (before.size() != 1)
        return false;
    const std::uintmax_t first = sizeOf(before[0]);
    // Audio reaches the file a second of it at a time, and a new log's first
    // second comes after its stream has started: polled, not looked at once.
    return waitUntil([&] { return sizeOf(before[0]) > first; }, ms) && recordingLogs() == before;
}

std::string RunningProgram::debugText() const
{
    return testsupport::readFile(root_ / "debug.log");
}

std::vector<std::string> RunningProgram::debugLines(const std::string& text) const
{
    std::vector<std::string> lines;
    std::istringstream in(debugText());
    for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos)
            lines.push_back(line);
    return lines;
}

std::vector<std::string> RunningProgram::repeatedDebugLines() const
{
    std::map<std::string, int> kinds;
    std::istringstream in(debugText());
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("Log started: ") || line.starts_with("Log finished: "))
            continue;
        // "Try 3 at 10:15:02" and "Try 4 at 10:15:07" both become "Try  at ::" and are reported as
        // one entry with the count 2.
        std::erase_if(line, [](char c) { return c >= '0' && c <= '9'; });
        ++kinds[line];
    }
    std::vector<std::string> repeated;
    for (const auto& [kind, count] : kinds)
        if (count > 1)
            repeated.push_back(std::to_string(count) + " x " + kind);
    return repeated;
}

std::string RunningProgram::output()
{
    // readAll() empties the process's buffer, so the text is gathered here and each call returns
    // everything since the start.
    output_ += process_.readAll().toStdString();
    return output_;
}

std::int64_t stampSeconds(const std::string& name)
{
    const library::LogName read = library::LogName::parse(name);
    // The size is checked first so that name[12], the space after the twelve digits of the stamp,
    // exists.
    if (name.size() < 13 || name[12] != ' ' || !read.date.isValid())
        return -1;
    // startSecond counts from midnight: 34200 gives 09:30:00 on the parsed date, taken as local
    // time.
    return QDateTime(read.date, QTime(0, 0).addSecs(read.startSecond)).toSecsSinceEpoch();
}

// The 26 characters are 12 of start stamp, 4 of separator, 6 of stop time and 4 of extension. The
// size test comes first because substr(12, 4) throws on a name shorter than 12.
std::int64_t namedLength(const std::string& name)
{
    // "YYMMDDHHNNSS  - HHNNSS.wav"
    if (name.size() != 26 || name.substr(12, 4) != "  - " || !name.ends_with(".wav") || stampSeconds(name) < 0)
        return -1;
    return library::LogName::parse(name).lengthSeconds();
}

std::int64_t birthSeconds(const fs::path& file)
{
    struct statx sx {};
    // statx can succeed without a birth time; only the bit in stx_mask tells that stx_btime was
    // filled in.
    if (::statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        return -1;
    return static_cast<std::int64_t>(sx.stx_btime.tv_sec);
}

} // namespace apptest
