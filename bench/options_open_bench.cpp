// How long the options dialog takes to open: from the menu command "&Options"
// to the dialog's first paint, with 8 drives selected and with 1.
//
//   options_open_bench [ROUNDS [DRIVES...]]   defaults: 20 openings, 8 drives then 1
//
// The whole program in this process, as the operator has it: the main window
// loaded over the real capture control (created through a private class
// registry), a settings file and a drive map of its own in a temporary folder
// (drives C: to J:, each a folder there), shown offscreen unless a display is
// set. Each opening is timed from the menu command's trigger to the first
// Paint event the dialog receives (which ends its loading state); the dialog is
// then closed by its "Done" button, as the operator closes it. The first
// opening of a run, which loads the chart and font machinery once, is given
// apart from the rest.

#include "logger/CaptureControl.h"
#include "options/Setup.h"
#include "platform/automation/Creation.h"
#include "platform/clock/Clock.h"
#include "platform/drives/DriveService.h"
#include "platform/drives/MappedDriveService.h"
#include "platform/settings/IniSettingsStore.h"
#include "platform/settings/SettingsStore.h"
#include "shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

namespace {

// Records the time of the first paint of an options dialog and closes it.
class FirstPaint : public QObject {
public:
    // Starts the clock for the next opening.
    void arm()
    {
        armed_ = true;
        clock_.start();
    }
    std::vector<double> milliseconds;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* setup = qobject_cast<options::Setup*>(watched);
        if (armed_ && setup && event->type() == QEvent::Paint) {
            milliseconds.push_back(static_cast<double>(clock_.nsecsElapsed()) / 1e6);
            armed_ = false;
            QTimer::singleShot(0, setup, [setup] { setup->Done->click(); });
        }
        return false;
    }

private:
    QElapsedTimer clock_;
    bool armed_ = false;
};

struct Figures {
    double first, median, max;
};

Figures measure(const std::string& home, int drives, int rounds)
{
    const std::string config = home + "/config/Veldoran";
    std::filesystem::create_directories(config);
    std::ofstream map(config + "/drives.ini");
    for (int i = 0; i < 8; ++i) {
        const char letter = static_cast<char>('C' + i);
        const std::string folder = home + "/drive" + std::string(1, letter);
        std::filesystem::create_directories(folder);
        map << letter << '=' << folder << '\n' << letter << ".Type=3\n";
    }
    map.close();
    std::filesystem::remove(config + "/Veldoran.ini");
    settings::IniSettingsStore store(config + "/Veldoran.ini");
    for (int i = 0; i < drives; ++i)
        store.saveSetting("GoodDrives", "Drive" + std::to_string(i), std::string(1, static_cast<char>('C' + i)) + ":");
    drives::MappedDriveService driveService(config + "/drives.ini");

    shell::MainWindow window({store, driveService, clk::systemClock()}, std::make_unique<logger::CaptureControl>());
    window.load();
    window.show();
    QCoreApplication::processEvents();

    FirstPaint paints;
    qApp->installEventFilter(&paints);
    for (int round = 0; round < rounds; ++round) {
        paints.arm();
        window.setupAction()->trigger(); // returns once the dialog has closed
    }
    qApp->removeEventFilter(&paints);
    std::vector<double> rest(paints.milliseconds.begin() + std::min<std::size_t>(1, paints.milliseconds.size()),
                             paints.milliseconds.end());
    std::sort(rest.begin(), rest.end());
    if (paints.milliseconds.empty())
        return {-1, -1, -1};
    return {paints.milliseconds.front(), rest.empty() ? -1 : rest[rest.size() / 2], rest.empty() ? -1 : rest.back()};
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
    std::vector<int> cases;
    for (int i = 2; i < argc; ++i)
        cases.push_back(std::clamp(std::atoi(argv[i]), 1, 8));
    if (cases.empty())
        cases = {8, 1};
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir dir;
    const std::string home = dir.path().toStdString();
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    QApplication app(argc, argv);

    void* module = dlopen(PELTAVOX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!module || reinterpret_cast<automation::DllRegisterServerFn>(dlsym(module, "DllRegisterServer"))()
                       != automation::S_OK) {
        std::fprintf(stderr, "options_open_bench: the capture control cannot be registered\n");
        return 1;
    }
    dlclose(module);

    std::printf("options dialog, menu command to first paint (%d openings each, %s):\n", rounds,
                qPrintable(QGuiApplication::platformName()));
    for (const int drives : cases) {
        const Figures f = measure(home, drives, rounds);
        std::printf("  %d drive%s selected: first %.1f ms, then median %.1f ms, max %.1f ms\n", drives,
                    drives == 1 ? " " : "s", f.first, f.median, f.max);
    }
    return 0;
}
