#pragma once
// The real `veldoran` as an operator leaves it running: a child process with a
// private session bus, home and debug file (see ProgramEnvironment.h), its C:
// a folder or small file system the test gives, its settings a Veldoran.ini the
// test writes. The test watches what the operator would: the status on the bus,
// the files in the log folder, the lines of the debug file.
//
// Waits poll with a deadline and end early when the program has ended; the
// program is stopped by its pid (SIGTERM, then SIGKILL) when the object goes.

#include "tests/support/bus/PrivateBus.h"

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace apptest {

class RunningProgram {
public:
    // The home under `root` (a folder of the test's own); C: is `drive`.
    RunningProgram(const std::filesystem::path& root, const std::filesystem::path& drive);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Before start(): the settings file's text, and the environment to add to
    // (PULSE_SERVER, LD_PRELOAD, ...).
    void writeSettings(const std::string& ini);
    QProcessEnvironment& environment() { return env_; }

    // Empty when the program runs; else why it does not.
    std::string start(const QStringList& arguments = {"--record"});
    bool running() const { return process_.state() == QProcess::Running; }
    std::int64_t pid() const { return process_.processId(); }
    PrivateBus& bus() { return bus_; }

    // Polls `done` every 20 ms until it holds (true), `timeoutMs` pass or the
    // program ends (false).
    bool waitUntil(const std::function<bool()>& done, int timeoutMs);
    // About `ms` while the program runs.
    void pause(int ms);
    // SIGTERM as a service manager sends it; true when it ended by itself with
    // exit status 0 within 20 s.
    bool terminate();

    // org.veldoran.Status as a client reads it; empty when it could not.
    QVariantMap status();
    // One command through org.veldoran.Dde.Execute; true when it was received.
    bool execute(const QString& command);

    std::filesystem::path logFolder() const { return drive_ / "Veldoran Log Data"; }
    // The names in the log folder, sorted; the recording ones (YYMMDDHHNNSS .wav).
    std::vector<std::string> logs() const;
    std::vector<std::string> recordingLogs() const;
    // A log is being recorded and its file grows within `ms`, the same log still.
    bool logGrows(int ms);

    std::string debugText() const;
    // The debug lines that contain `text`.
    std::vector<std::string> debugLines(const std::string& text) const;
    // The debug lines whose kind (the line with its digits left out, so that
    // times, sizes and log names do not tell two tries apart) comes more than
    // once, each with its count. A log's start and finish lines are left out:
    // each is an event of its own log, however many logs the run makes.
    std::vector<std::string> repeatedDebugLines() const;

    // What the program wrote on its standard streams so far.
    std::string output();

private:
    std::filesystem::path root_;
    std::filesystem::path drive_;
    PrivateBus bus_;
    QDBusConnection client_{QString()};
    QProcessEnvironment env_;
    QProcess process_;
    std::string output_;
};

// A log's start stamp (YYMMDDHHNNSS at the front of its name) as local time,
// in seconds since the epoch; -1 when the name does not begin with one.
std::int64_t stampSeconds(const std::string& name);
// A finished log's length as its name gives it: stop time less start time of
// day, in seconds, a day added when the stop is past midnight; -1 when the
// name is not a finished log's.
std::int64_t namedLength(const std::string& name);
// The file's birth time in seconds since the epoch; -1 where the file system
// does not keep one.
std::int64_t birthSeconds(const std::filesystem::path& file);

} // namespace apptest
