/*
 * Builds the main window over files in a temporary folder. SetUp writes the drive map and opens
 * the store and the drive service, and makeWindow then builds windows from them. The map sends C:
 * to the folder "c", and logFolder() lies below it, so what writeLog makes is on the program's C:
 * drive.
 */
#include "tests/support/program/AppFixture.h"

#include "logger/CaptureControl.h"
#include "platform/clock/Clock.h"
#include "platform/drives/DriveService.h"
#include "platform/drives/MappedDriveService.h"
#include "platform/settings/IniSettingsStore.h"
#include "tests/support/ServerRegistration.h"

#include <fstream>
#include <sndfile.h>

void AppFixture::SetUp()
{
    ASSERT_TRUE(dir_.isValid());
    setenv("XDG_CONFIG_HOME", path("config").c_str(), 1);
    ASSERT_EQ(testsupport::registerServer(PELTAVOX_LIBRARY, path("data")), "");
    std::filesystem::create_directories(logFolder());
    std::filesystem::create_directories(path("config/Veldoran"));
    // C.Type: a temporary folder may be on tmpfs, which is no drive for logs.
    std::ofstream(path("config/Veldoran/drives.ini")) << "C=" << path("c") << "\nC.Type=3\n";
    store_ = std::make_unique<settings::IniSettingsStore>(path("config/Veldoran/Veldoran.ini"));
    // The stream that wrote drives.ini was a temporary, closed at the end of its statement, so the
    // map is complete on disk before the service is made.
    drives_ = std::make_unique<drives::MappedDriveService>(path("config/Veldoran/drives.ini"));
}

std::unique_ptr<shell::MainWindow> AppFixture::makeWindow()
{
    return makeWindow(clk::systemClock());
}

std::unique_ptr<shell::MainWindow> AppFixture::makeWindow(clk::Clock& clock)
{
    // Windows made in one test are given the same store and drives, but each gets its own capture
    // control.
    return std::make_unique<shell::MainWindow>(shell::MainWindow::Services{*store_, *drives_, clock},
                                               std::make_unique<logger::CaptureControl>());
}

std::string AppFixture::path(const std::string& name) const
{
    return dir_.filePath(QString::fromStdString(name)).toStdString();
}

std::vector<std::string> AppFixture::logNames() const
{
    std::vector<std::string> names;
    // With an error code, a missing folder gives an empty list instead of an exception. The names
    // are sorted because directory order is unspecified.
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(logFolder(), error))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void AppFixture::writeLog(const std::string& name, double seconds)
{
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
    SNDFILE* file = sf_open((logFolder() + "/" + name).c_str(), SFM_WRITE, &info);
    // A failed assertion returns from this method only; the calling test goes on.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // Zero samples are silence, and a fraction of a sample is dropped: 0.5 s gives 4000 samples.
    std::vector<short> samples(static_cast<std::size_t>(seconds * 8000), 0);
    sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
}

bool AppFixture::haveSoundServer()
{
    // Tells only that the variable is not empty; no connection is tried.
    return !qEnvironmentVariableIsEmpty("PULSE_SERVER");
}
