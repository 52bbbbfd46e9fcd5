// Auto-delete on a real small file system: recording goes on as a ring buffer,
// deleting the oldest logs and nothing else, with the reserve kept free.
//
// The file system is a 12 MiB tmpfs mounted in a private mount namespace: the
// test runs itself again under `unshare` (as root, or as a user where user
// namespaces are allowed) and skips with a message where neither works.

#include "logger/CaptureControl.h"
#include "logger/RecordPanel.h"
#include "platform/clock/Clock.h"
#include "platform/drives/DriveService.h"
#include "platform/drives/MappedDriveService.h"
#include "platform/settings/IniSettingsStore.h"
#include "platform/settings/SettingsStore.h"
#include "shell/MainWindow.h"
#include "tests/support/PrivateTmpfs.h"
#include "tests/support/ServerRegistration.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <fstream>
#include <sys/statvfs.h>

namespace {

constexpr const char* kInsideVariable = "VELDORAN_RING_TMPFS";

std::uint64_t freeBytes(const std::string& folder)
{
    struct statvfs s {};
    return statvfs(folder.c_str(), &s) == 0 ? static_cast<std::uint64_t>(s.f_bavail) * s.f_frsize : 0;
}

std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(folder, error))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void writeFile(const std::string& path, std::size_t bytes)
{
    std::ofstream(path, std::ios::binary) << std::string(bytes, '\x55');
}

void recordOnTheSmallDrive(const std::string& mount)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string home = dir.path().toStdString();
    ASSERT_EQ(testsupport::registerServer(PELTAVOX_LIBRARY, home + "/data"), "");

    std::filesystem::create_directories(home + "/config");
    std::ofstream(home + "/config/drives.ini") << "C=" << mount << "\nC.Type=3\n";
    settings::IniSettingsStore store(home + "/config/Veldoran.ini");
    store.saveSetting("RecordProperties", "Samples", "3"); // 44100 Hz
    store.saveSetting("RecordProperties", "Bits", "1");    // 16 bits
    store.saveSetting("RecordProperties", "Channels", "1"); // stereo: 176,400 bytes a second
    store.saveSetting("Limits", "Reserve", "10");
    store.saveSetting("Limits", "AutoDelete", "1");
    drives::MappedDriveService drives(home + "/config/drives.ini");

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
    if (const char* mount = std::getenv(kInsideVariable)) {
        recordOnTheSmallDrive(mount);
        return;
    }
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no private sound server: run the tests through scripts/test.sh";
    testsupport::runInPrivateTmpfs(kInsideVariable, "12m", "RingBuffer.autoDeleteKeepsRecordingWithTheReserveFree");
}

} // namespace
