/*
 * Runs the current test a second time inside a private mount namespace, where a tmpfs of the
 * wanted size is its drive. The outer run gets no mount back and only passes on the inner run's
 * result; the inner one finds the mount point in its environment and does the testing. There a
 * ProgramHome maps drive C to the mount, and the file helpers fill, list and measure it.
 */
#include "tests/app/SmallDrive.h"

#include "platform/automation/Creation.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sys/statvfs.h>

namespace smalldrive {
namespace {

constexpr const char* kInsideVariable = "VELDORAN_SMALL_DRIVE";

// GTEST_SKIP returns from the function it stands in, without a value, so it needs a void function
// of its own. The caller still has to return by itself.
void skip(const std::string& why)
{
    GTEST_SKIP() << why;
}

} // namespace

std::optional<std::string> mountForThisTest(const Options& options)
{
    // Must come first: the inner run inherits this variable and would otherwise start yet another
    // copy of itself.
    if (const char* mount = std::getenv(kInsideVariable))
        return std::string(mount);
    if (options.records && qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        skip("no private sound server: run the tests through scripts/test.sh");
        return std::nullopt;
    }
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QString::fromUtf8(test->test_suite_name()) + '.' + QString::fromUtf8(test->name());
    QTemporaryDir mountPoint;
    if (!mountPoint.isValid()) {
        ADD_FAILURE() << "no temporary folder for the mount";
        return std::nullopt;
    }
    QProcess inner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kInsideVariable, mountPoint.path());
    inner.setProcessEnvironment(env);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    // The paths and options go to the shell as arguments, never into the
    // script's text. A read-only drive gets its log folder first.
    const QString script =
        "mount -t tmpfs -o size=\"$3\"m tmpfs \"$1\" || exit 77\n"
        "if [ \"$4\" = ro ]; then\n"
        "    mkdir \"$1/Veldoran Log Data\" && mount -o remount,ro tmpfs \"$1\" || exit 77\n"
        "fi\n"
        "exec \"$2\" --gtest_filter=\"$5\"\n";
    // The second "sh" becomes $0, so the mount point is $1, the test program $2, the size $3 (12
    // gives size=12m), the mode $4 and the filter $5. Each stage replaces itself with the next by
    // exec, so kill() below reaches the test itself.
    inner.start("unshare", {"-rm", "sh", "-c", script, "sh", mountPoint.path(),
                            QCoreApplication::applicationFilePath(), QString::number(options.mebibytes),
                            options.readOnly ? "ro" : "rw", filter});
    if (!inner.waitForStarted(5000)) {
        skip("unshare is not available to make a small file system");
        return std::nullopt;
    }
    if (!inner.waitForFinished(90000)) {
        inner.kill();
        inner.waitForFinished(5000);
        ADD_FAILURE() << "the test on the small drive did not end";
        return std::nullopt;
    }
    const QByteArray output = inner.readAll();
    // 77 is the script's own code for a mount that failed; unshare's refusals are known by their
    // message prefix.
    if (inner.exitCode() == 77 || output.contains("unshare: ")) {
        skip("no private mount namespace here: " + output.left(300).toStdString());
        return std::nullopt;
    }
    // A failure inside shows up here with the inner run's whole output.
    EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
    return std::nullopt;
}

ProgramHome::ProgramHome(const std::string& mount) : mount_(mount)
{
    const std::string home = dir_.path().toStdString();
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    void* module = dlopen(PELTAVOX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module, nullptr) << dlerror();
    if (module) {
        EXPECT_EQ(reinterpret_cast<automation::DllRegisterServerFn>(dlsym(module, "DllRegisterServer"))(),
                  automation::S_OK);
        dlclose(module);
    }
    std::filesystem::create_directories(home + "/config");
    // The temporary stream closes the file at the end of this statement, before the drive service
    // gets its path.
    std::ofstream(home + "/config/drives.ini") << "C=" << mount << "\nC.Type=3\n";
    store_ = std::make_unique<settings::IniSettingsStore>(home + "/config/Veldoran.ini");
    drives_ = std::make_unique<drives::MappedDriveService>(home + "/config/drives.ini");
}

// The stored values are codes; the format makes 44,100 x 2 bytes x 2 channels = 176,400 bytes a
// second.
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

// Sorted, as directory order is unspecified; a folder that can't be opened gives an empty list.
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(folder, error))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Writes real bytes instead of a sparse file, so the drive loses the space.
void writeFile(const std::string& path, std::uint64_t bytes)
{
    std::ofstream(path, std::ios::binary) << std::string(bytes, '\x55');
}

// Blocks times block size: 3,072 free blocks of 4,096 bytes give 12,582,912. A failed query counts
// as 0.
std::uint64_t freeBytes(const std::string& folder)
{
    struct statvfs s {};
    return statvfs(folder.c_str(), &s) == 0 ? static_cast<std::uint64_t>(s.f_bavail) * s.f_frsize : 0;
}

} // namespace smalldrive
