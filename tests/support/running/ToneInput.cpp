#include "tests/support/running/ToneInput.h"


namespace apptest {

std::optional<QString> commandOutput(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

ToneInput::ToneInput(const std::filesystem::path& folder, int seconds)
    : folder_(folder), tone_((folder / "tone.raw").string())
{
    if (!sink_.loaded()) {
        problem_ = "no null sink could be loaded";
        return;
    }
    if (!commandOutput("sox", {"-D", "-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed-integer", "-t", "raw",
                               QString::fromStdString(tone_), "synth", QString::number(seconds), "sine", "997", "gain",
                               "-20"}))
        problem_ = "sox could not make the tone";
}

ToneInput::~ToneInput()
{
    stop();
}

bool ToneInput::play()
{
    stop();
    player_.start("pacat", {"--playback", QString::fromStdString("--device=" + sink_.name()), "--format=s16le",
                            "--rate=44100", "--channels=2", "--raw", QString::fromStdString(tone_)});
    return player_.waitForStarted(5000);
}

void ToneInput::stop()
{
    if (player_.state() == QProcess::NotRunning)
        return;
    player_.kill();
    player_.waitForFinished(5000);
}

void ToneInput::captureInto(RunningProgram& program) const
{
    const std::filesystem::path config = folder_ / "asound.conf";
    sink_.writeCaptureConfig(config.string());
    program.environment().insert("ALSA_CONFIG_PATH", QString::fromStdString(config.string()));
}

} // namespace apptest
