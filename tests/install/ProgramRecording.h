#pragma once
// The real program as a user runs it, in a home of the test's own: started
// offscreen on a private session bus, made to record by `veldoran-dde`
// STARTRECORD and STOPRECORD, and closed with SIGTERM as a desktop session
// ends it. Whichever copy of the program and the client the test names runs:
// the build's, an installed tree's or the package's.

#include "tests/support/TempFolder.h"

#include <QProcessEnvironment>

#include <filesystem>
#include <string>

class PrivateBus;

namespace installtest {

// HOME, the XDG folders, a runtime folder and a debug file, all in a folder
// of the test's own, and a drive map whose C: is a folder there (typed as a
// fixed disk: a temporary folder may be on tmpfs, which holds no logs). The
// class registry starts empty.
class ProgramHome {
public:
    ProgramHome();

    const std::filesystem::path& root() const { return folder_.path(); }
    std::filesystem::path registryPath() const { return root() / "data/veldoran/classes.reg"; }
    std::filesystem::path logFolder() const { return root() / "c/Veldoran Log Data"; }
    // What the program wrote to its debug channel.
    std::string debugLines() const;

    // For a child on `bus`, with the program's own library path only: no
    // LD_LIBRARY_PATH helps an installed program find its libraries.
    QProcessEnvironment environment(const PrivateBus& bus) const;

private:
    testsupport::TempFolder folder_;
};

struct Recording {
    std::string problem;        // empty when every step worked
    std::filesystem::path log;  // the finished log
};

// Starts `program`, has `client` start a recording, stops it `seconds` later
// and closes the program with SIGTERM; the program must end with status 0.
Recording recordThrough(const std::string& program, const std::string& client, const ProgramHome& home,
                        double seconds);

// Checks, with libsndfile as a reader of its own, that `log` is a WAV file of
// the program's default format (8000 Hz, 8-bit, mono) with at least
// `minSeconds` of audio.
void expectLogOfTheDefaultFormat(const std::filesystem::path& log, double minSeconds);

// Runs `program` with `args` to its end (at most `timeoutMs`); its exit status
// (-1 when it did not start or end) and what it printed on both channels.
struct Run {
    int exitCode = -1;
    std::string output;
};
Run run(const QString& program, const QStringList& args, int timeoutMs = 120000,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

} // namespace installtest
