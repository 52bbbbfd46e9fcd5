/*
 * Gives a test a small tmpfs as its drive by running that test again inside a private mount, and
 * sets up the program's home around it. The outer run gets nullopt from mountForThisTest() and
 * stops there; the inner one gets the mount folder, from which ProgramHome builds its drive map.
 * The file helpers below work on any folder.
 */
#include "tests/support/running/SmallDrive.h"

#include "platform/drives/MappedDriveService.h"
#include "platform/settings/IniSettingsStore.h"
#include "tests/support/PrivateTmpfs.h"
#include "tests/support/ServerRegistration.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/statvfs.h>

namespace smalldrive {
namespace {

constexpr const char* kInsideVariable = "VELDORAN_SMALL_DRIVE";

// GTEST_SKIP returns from the function it stands in, which must be void; mountForThisTest()
// returns a value, so it skips through here.
void skip(const std::string& why)
{
    GTEST_SKIP() << why;
}

} // namespace

std::optional<std::string> mountForThisTest(const Options& options)
{
    // Set only in the inner run; this test comes first, or that run would start yet another one.
    if (const char* mount = std::getenv(kInsideVariable))
        return std::string(mount);
    if (options.records && qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        skip("no private sound server: run the tests through scripts/test.sh");
        return std::nullopt;
    }
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    // The filter "Suite.name" picks out the calling test alone for the inner run.
    const std::string filter = std::string(test->test_suite_name()) + '.' + test->name();
    testsupport::runInPrivateTmpfs(kInsideVariable, std::to_string(options.mebibytes) + "m", filter,
                                   options.readOnly ? "Veldoran Log Data" : "");
    return std::nullopt;
}

ProgramHome::ProgramHome(const std::string& mount) : mount_(mount)
{
    const std::string home = dir_.path().toStdString();
    // EXPECT rather than ASSERT, whose return statement does not compile in a constructor.
    EXPECT_EQ(testsupport::registerServer(PELTAVOX_LIBRARY, home + "/data"), "");
    std::filesystem::create_directories(home + "/config");
    // The temporary stream closes at the end of the statement, so the map is complete on disk
    // before drives_ is given its path.
    std::ofstream(home + "/config/drives.ini") << "C=" << mount << "\nC.Type=3\n";
    store_ = std::make_unique<settings::IniSettingsStore>(home + "/config/Veldoran.ini");
    drives_ = std::make_unique<drives::MappedDriveService>(home + "/config/drives.ini");
}

void ProgramHome::setLargestFormat()
{
    store_->saveSetting("RecordProperties", "Samples", "3");  // 44100 Hz
    store_->saveSetting("RecordProperties", "Bits", "1");     // 16 bits
    store_->saveSetting("RecordProperties", "Channels", "1"); // stereo
}

void ProgramHome::setLimits(int reserveMb, bool autoDelete)
{
    store_->saveSetting("Limits", "Reserve", std::to_string(reserveMb));
    store_->saveSetting("Limits", "AutoDelete", autoDelete ? "1" : "0");
}

std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // With the error code a missing folder gives an empty list instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator(folder, error))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void writeFile(const std::string& path, std::uint64_t bytes)
{
    std::ofstream(path, std::ios::binary) << std::string(bytes, '\x55');
}

std::uint64_t freeBytes(const std::string& folder)
{
    struct statvfs s {};
    // f_bavail counts blocks of f_frsize bytes: 3072 blocks of 4096 are 12,582,912 bytes. A failed
    // call gives 0, the same as a full drive.
    return statvfs(folder.c_str(), &s) == 0 ? static_cast<std::uint64_t>(s.f_bavail) * s.f_frsize : 0;
}

} // namespace smalldrive
