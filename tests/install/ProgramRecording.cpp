/*
 * Takes a program through one recording, from its start to its exit, and hands back what went
 * wrong as text, so that the calling test can add its own details. The program and the client that
 * commands it share one environment, made from the private bus and the test's home, which is how
 * they meet. Progress is read from the log folder, where the length of a file name tells a running
 * recording from a finished one. Once the program has started, a failed step still leads through
 * the shutdown, so no process is left behind.
 */
#include "tests/install/ProgramRecording.h"

#include "tests/support/PrivateHome.h"
#include "tests/support/bus/PrivateBus.h"
#include "tests/support/bus/ProgramEnvironment.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <sndfile.h>

#include <csignal>

namespace fs = std::filesystem;

namespace installtest {
namespace {

// The names the logger gives: "960612143005 .wav" while recording,
// "960612143005  - 143502.wav" once finished.
constexpr std::size_t kRecordingNameLength = 17;
// Twelve digits, two spaces, a dash, a space, six digits and ".wav" make 26; twelve digits, one
// space and ".wav" make 17.
constexpr std::size_t kFinishedNameLength = 26;

// Gives the first match in directory order, or an empty path. The error code lets a folder that
// does not exist yet read as one without logs.
fs::path logNamed(const fs::path& folder, std::size_t length)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == length && name.ends_with(".wav"))
            return entry.path();
    }
    return {};
}

// Waits for a log of that name length while the program runs.
fs::path awaitLog(QProcess& program, const fs::path& folder, std::size_t length)
{
    const QDeadlineTimer deadline(15000);
    fs::path log;
    // The folder is looked at before the other conditions, so a log is found even if the program
    // has just ended. The wait doubles as the pause between looks and keeps state() current, as no
    // event loop runs here.
    while ((log = logNamed(folder, length)).empty() && !deadline.hasExpired() &&
           program.state() == QProcess::Running)
        program.waitForFinished(20);
    return log;
}

// Sends `command` once the program serves its commands: until then the client
// finds no one and says so.
Run sendWhenServed(QProcess& program, const std::string& client, const QString& command,
                   const QProcessEnvironment& env)
{
    // Checked only between attempts: the client runs at least once, and one started just before
    // the deadline may still take its own 10 s.
    const QDeadlineTimer deadline(20000);
    Run sent;
    do {
        sent = run(QString::fromStdString(client), {command}, 10000, env);
        if (sent.exitCode == 0)
            break;
        program.waitForFinished(100);
    } while (!deadline.hasExpired() && program.state() == QProcess::Running);
    return sent;
}

// Reading empties the buffer, so a second call gives only what was printed since the first.
std::string ended(QProcess& program)
{
    return " (the program's output: " + program.readAll().toStdString() + ")";
}

} // namespace

ProgramHome::ProgramHome() : folder_("program-home")
{
    // Only the top folder is made, so the registry file below it does not exist yet.
    fs::create_directories(root() / "data");
    mapDriveC(root(), root() / "c");
}

std::string ProgramHome::debugLines() const
{
    return testsupport::readFile(root() / "debug.log");
}

QProcessEnvironment ProgramHome::environment(const PrivateBus& bus) const
{
    QProcessEnvironment env = programEnvironment(bus, root());
    // Keeps the program off the desktop of whoever runs the tests.
    env.remove("WAYLAND_DISPLAY");
    env.remove("LD_LIBRARY_PATH");
    return env;
}

// Needs a home without logs: the waits take any file whose name has the right length, an older
// recording's included.
Recording recordThrough(const std::string& program, const std::string& client, const ProgramHome& home,
                        double seconds)
{
    Recording recording;
    // Declared before the process, so it is destroyed after it and the bus outlives the program.
    PrivateBus bus;
    if (bus.address().isEmpty()) {
        recording.problem = "no session bus: " + bus.error().toStdString();
        return recording;
    }
    const QProcessEnvironment env = home.environment(bus);
    QProcess veldoran;
    veldoran.setProcessChannelMode(QProcess::MergedChannels);
    veldoran.setProcessEnvironment(env);
    veldoran.start(QString::fromStdString(program), {});
    if (!veldoran.waitForStarted(10000)) {
        recording.problem = program + " did not start: " + veldoran.errorString().toStdString();
        return recording;
    }

    const Run started = sendWhenServed(veldoran, client, "STARTRECORD", env);
    if (started.exitCode != 0)
        recording.problem = "STARTRECORD was not taken: " + started.output + ended(veldoran);
    else if (awaitLog(veldoran, home.logFolder(), kRecordingNameLength).empty())
        recording.problem = "no log was started" + ended(veldoran);
    if (recording.problem.empty()) {
        // Counted from when the log was seen, so 1.5 gives a pause of 1500 ms on top of what was
        // already recorded.
        QThread::msleep(static_cast<unsigned long>(seconds * 1000));
        const Run stopped = run(QString::fromStdString(client), {"STOPRECORD"}, 10000, env);
        recording.log = awaitLog(veldoran, home.logFolder(), kFinishedNameLength);
        if (stopped.exitCode != 0)
            recording.problem = "STOPRECORD was not taken: " + stopped.output;
        else if (recording.log.empty())
            recording.problem = "the log was not finished" + ended(veldoran);
    }

    // processId() is 0 for a process that is not running, and kill() with 0 would signal the
    // test's own process group.
    if (veldoran.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(veldoran.processId()), SIGTERM);
    if (!veldoran.waitForFinished(15000)) {
        veldoran.kill();
        veldoran.waitForFinished(5000);
        recording.problem += "; SIGTERM did not close the program";
    } else if (veldoran.exitStatus() != QProcess::NormalExit || veldoran.exitCode() != 0) {
        // Appended, so that an earlier failure, the likelier cause, stays first in the text.
        recording.problem += "; the program ended with status " + std::to_string(veldoran.exitCode()) + ended(veldoran);
    }
    return recording;
}

void expectLogOfTheDefaultFormat(const fs::path& log, double minSeconds)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(log.c_str(), SFM_READ, &info);
    // Leaves only this function; the calling test goes on.
    ASSERT_NE(file, nullptr) << log << ": " << sf_strerror(nullptr);
    sf_close(file);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_U8) << log;
    EXPECT_EQ(info.samplerate, 8000);
    EXPECT_EQ(info.channels, 1);
    EXPECT_GE(info.frames, static_cast<sf_count_t>(minSeconds * 8000)) << log;
}

// The exit code stays -1 after a crash too, so a caller that asks for 0 catches every kind of
// failure.
Run run(const QString& program, const QStringList& args, int timeoutMs, const QProcessEnvironment& env)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setProcessEnvironment(env);
    child.start(program, args);
    Run result;
    if (!child.waitForStarted(10000)) {
        result.output = program.toStdString() + " did not start: " + child.errorString().toStdString();
        return result;
    }
    if (!child.waitForFinished(timeoutMs)) {
        child.kill();
        child.waitForFinished(5000);
        result.output = program.toStdString() + " did not end within " + std::to_string(timeoutMs) + " ms: ";
    } else if (child.exitStatus() == QProcess::NormalExit) {
        result.exitCode = child.exitCode();
    }
    // Added after any timeout message, so what the child printed before it was killed is kept.
    result.output += child.readAll().toStdString();
    return result;
}

} // namespace installtest
