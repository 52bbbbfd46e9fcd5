#pragma once
// The record side over the real capture control (created by class identifier
// through a private class registry) and the platform's test doubles: drives a
// test sets the space of, a settings store in memory, a clock that jumps, and a
// wave-input device the test feeds.

#include "logger/LoggerContext.h"
#include "logger/LogRecorder.h"
#include "logger/PlaybackHooks.h"
#include "logger/RecordPanel.h"
#include "platform/clock/testing/FakeClock.h"
#include "platform/drives/testing/FakeDriveService.h"
#include "platform/settings/testing/MemorySettingsStore.h"
#include "platform/wavein/testing/FakeWaveInput.h"
#include "ui/MessageBox.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

class LoggerFixture : public ::testing::Test, public logger::PlaybackHooks {
protected:
    void SetUp() override;
    void TearDown() override;

    // Catalogue rebuilds through the real log library.
    bool rescanLogList() override;
    // The player: a load holds the newest catalogued log open, as the real
    // player does, until it is closed.
    void loadSelectedLog(bool startPlaying) override;
    void closePlayer() override;
    std::size_t logCount() const override { return listed_ ? state_.logCatalog.size() : 0; }

    // For the tables of cases, which are no members.
public:
    drives::FakeDriveService& drivesForTest() { return drives_; }
    wavein::FakeWaveInput& deviceForTest() { return device_; }
    core::ProgramState& stateForTest() { return state_; }
    std::filesystem::path logFolderForTest(char letter) const { return logFolder(letter); }

protected:
    std::filesystem::path folderOf(char letter) const;
    std::filesystem::path logFolder(char letter) const { return folderOf(letter) / "Veldoran Log Data"; }
    // Names of the files in a drive's log folder, sorted.
    std::vector<std::string> logFiles(char letter) const;
    // Makes a finished log of `bytes` bytes on a drive (bytes that no file
    // system compresses, so they take as much space as a log of that size).
    void makeLog(char letter, const std::string& name, std::size_t bytes = 100);
    void processEvents(int forMs = 0);
    // The wall clock and the counter one second on, and a start that waits for
    // a free second looks again (its timer's wait cut short).
    void passSecond();
    // Gives the recorder the window's record panel, as the program does.
    void attachPanel();

    QTemporaryDir dir_;
    drives::FakeDriveService drives_;
    settings::MemorySettingsStore store_;
    clk::FakeClock clock_;
    wavein::FakeWaveInput device_;
    wavein::WaveInput* previousDevice_ = nullptr;
    std::unique_ptr<logger::CaptureControl> control_;
    core::ProgramState state_;
    std::unique_ptr<logger::LoggerContext> ctx_;
    std::unique_ptr<logger::LogRecorder> recorder_;
    std::unique_ptr<logger::RecordPanel> panel_;
    std::vector<ui::MessageBoxRequest> boxes_;
    ui::MessageBoxPresenter previousPresenter_;
    std::vector<bool> loads_;
    std::string playerHolds_; // the drive path of the log the player holds open, or ""
    int playerCloses_ = 0;
    bool listed_ = false; // what the last refresh of the list reported
    int refreshes_ = 0;
    std::function<void()> onYield_;
    std::function<void()> onBox_; // runs while a message box is up, as its event loop would
};
