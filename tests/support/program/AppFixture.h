#pragma once
// The whole program in the test process: the main window over a private
// class registry, settings store and drive map in a temporary folder, the real
// capture control and player on the private sound server.

#include "platform/clock/Clock.h"
#include "platform/drives/MappedDriveService.h"
#include "platform/settings/IniSettingsStore.h"
#include "platform/settings/SettingsStore.h"
#include "shell/MainWindow.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

using testsupport::runFor;
using testsupport::runUntil;

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // The window over the real clocks, or over `clock` (a test's fake one).
    std::unique_ptr<shell::MainWindow> makeWindow();
    std::unique_ptr<shell::MainWindow> makeWindow(clk::Clock& clock);
    std::string path(const std::string& name) const;
    std::string logFolder() const { return path("c/Veldoran Log Data"); }
    std::vector<std::string> logNames() const;
    // A finished log of `seconds` seconds of 8000 Hz 8-bit mono, named for its
    // start and end on the day of the test.
    void writeLog(const std::string& name, double seconds);
    static bool haveSoundServer();

    QTemporaryDir dir_;
    std::unique_ptr<settings::IniSettingsStore> store_;
    std::unique_ptr<drives::MappedDriveService> drives_;
};
