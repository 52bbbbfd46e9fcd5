// Auto-delete on a real small file system: recording goes on as a ring buffer,
// deleting the oldest logs and nothing else, with the reserve kept free.
//
// The file system is a 12 MiB tmpfs mounted in a private mount namespace
// (tests/support/running/SmallDrive.h): the test runs itself again under `unshare` (as
// root, or as a user where user namespaces are allowed) and skips with a
// message where neither works.

#include "logger/CaptureControl.h"
#include "logger/RecordPanel.h"
#include "platform/clock/Clock.h"
#include "platform/drives/MappedDriveService.h"
#include "platform/settings/IniSettingsStore.h"
#include "shell/MainWindow.h"
#include "tests/support/running/SmallDrive.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>

namespace {

using smalldrive::filesIn;
using smalldrive::freeBytes;
using smalldrive::writeFile;

void recordOnTheSmallDrive(const std::string& mount)
{
    smalldrive::ProgramHome home(mount);
    home.setLargestFormat(); // 176,400 bytes a second
    home.setLimits(10, true);
    settings::IniSettingsStore& store = home.store();
    drives::MappedDriveService& drives = home.drives();

    // Two old logs of 600 kB, and files that are not logs.
    const std::string logs = mount + "/Veldoran Log Data";
    std::filesystem::create_directories(logs);
    writeFile(logs + "/200101000000  - 000100.wav", 600'000);
    writeFile(logs + "/200101000200  - 000300.wav", 600'000);
    writeFile(logs + "/notes.txt", 100'000);
    writeFile(logs + "/short.wav", 10'000);
    ASSERT_GE(freeBytes(mount), 10'500'000u) << "the drive must have room for the first log";

    shell::MainWindow window({store, drives, clk::systemClock()}, std::make_unique<logger::CaptureControl>());
    window.load();
    window.recordPanel().btnStart->click();
    ASSERT_TRUE(window.captureControl().recording());

    // Two rollovers on space (after about 7 and 11 s): each deletes the oldest
    // log to make room for the next.
    std::uint64_t leastFree = UINT64_MAX;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        leastFree = std::min(leastFree, freeBytes(mount));
    }
    EXPECT_TRUE(window.captureControl().recording()) << "recording stopped instead of going on";
    window.recordPanel().btnStop->click();

    const std::vector<std::string> names = filesIn(logs);
    std::string listing;
    for (const auto& name : names)
        listing += "[" + name + "] ";
    SCOPED_TRACE("log folder: " + listing + " least free: " + std::to_string(leastFree));
    EXPECT_EQ(std::count(names.begin(), names.end(), "200101000000  - 000100.wav"), 0) << "the oldest log stays";
    EXPECT_EQ(std::count(names.begin(), names.end(), "200101000200  - 000300.wav"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "notes.txt"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "short.wav"), 1);
    std::size_t finished = 0;
    for (const auto& name : names)
        finished += name.size() == 26 && name.rfind("20", 0) != 0;
    EXPECT_EQ(finished, 3u) << "the chain of logs goes on";
    // The reserve, less at most one tick of audio and one capture buffer.
    EXPECT_GE(leastFree, 10'000'000u - 88'200u - 20'000u);
}

TEST(RingBuffer, autoDeleteKeepsRecordingWithTheReserveFree)
{
    if (const auto mount = smalldrive::mountForThisTest({12, false, true}))
        recordOnTheSmallDrive(*mount);
}

} // namespace
