#pragma once
// A tone the real program records, through the private sound server: a null
// sink of the test's own, a tone (997 Hz, -20 dBFS, 44100 Hz stereo) played
// into it, and the program's default capture device made that sink's monitor.
// The playback starts before the program does, since an idle monitor starts
// late; stop() leaves the monitor giving digital silence, play() brings the
// tone back. The sink is unloaded and the player ended when the object goes.

#include "tests/support/running/NullSink.h"
#include "tests/support/running/RunningProgram.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <string>

namespace apptest {

// A short command's standard output, trimmed; nullopt when it could not run,
// failed or took more than 20 s.
std::optional<QString> commandOutput(const QString& program, const QStringList& arguments);

class ToneInput {
public:
    // The tone's file is made in `folder`, `seconds` long.
    ToneInput(const std::filesystem::path& folder, int seconds);
    ~ToneInput();
    ToneInput(const ToneInput&) = delete;
    ToneInput& operator=(const ToneInput&) = delete;

    // Empty when the sink and the tone are there; else why not.
    const std::string& problem() const { return problem_; }

    bool play();
    void stop();
    // The program's default capture device becomes the sink's monitor (an ALSA
    // configuration in `folder`, named by ALSA_CONFIG_PATH); before start().
    void captureInto(RunningProgram& program) const;

private:
    std::filesystem::path folder_;
    NullSink sink_;
    std::string tone_;
    QProcess player_;
    std::string problem_;
};

} // namespace apptest
