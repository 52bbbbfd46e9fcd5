// The Debian package, round trip: cpack makes it from the build, dpkg installs
// it with the dependencies its binaries name, the installed program records a
// log that a reader of its own opens, and dpkg removes it with all its files.

#include "tests/install/ProgramRecording.h"

#include "tests/support/PrivateHome.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <unistd.h>

namespace fs = std::filesystem;
using installtest::run;

namespace {

const fs::path kUsrBin = fs::path("/usr") / VELDORAN_INSTALL_BINDIR;
const fs::path kUsrLib = fs::path("/usr") / VELDORAN_INSTALL_LIBDIR;

std::string packageStatus()
{
    const installtest::Run query = run("dpkg-query", {"-W", "-f=${Status}", "veldoran"});
    return query.exitCode == 0 ? query.output : std::string();
}

bool isInstalled()
{
    return packageStatus() == "install ok installed";
}

// Known to dpkg in any state, a removed package's record included.
bool isKnown()
{
    const std::string status = packageStatus();
    return !status.empty() && !status.ends_with("not-installed");
}

std::string field(const fs::path& deb, const char* name)
{
    std::string value = run("dpkg-deb", {"-f", QString::fromStdString(deb), name}).output;
    while (!value.empty() && value.back() == '\n')
        value.pop_back();
    return value;
}

// Purges the package when the test ends, however it ends, so that the machine
// is left as the test found it: a removed package whose maintainer scripts
// (the ldconfig calls cpack adds) stay for a purge is still on dpkg's list.
struct PurgedAtEnd {
    ~PurgedAtEnd()
    {
        if (isKnown())
            run("dpkg", {"--purge", "veldoran"});
    }
};

TEST(DebPackage, installsWithItsDependenciesRecordsAndIsRemovedWhole)
{
    if (QStandardPaths::findExecutable("dpkg").isEmpty())
        GTEST_SKIP() << "dpkg is not installed: no Debian package can be tried here";
    if (::geteuid() != 0)
        GTEST_SKIP() << "installing a package takes root";
    if (packageStatus().starts_with("install "))
        GTEST_SKIP() << "a veldoran package is installed on this machine: the test would replace and remove it";
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no private sound server: run the tests through scripts/test.sh";

    testsupport::TempFolder out("deb");
    const installtest::Run packed = run(CPACK_COMMAND, {"-G", "DEB", "-B", QString::fromStdString(out.path()),
                                                        "--config", VELDORAN_BUILD_DIR "/CPackConfig.cmake"});
    ASSERT_EQ(packed.exitCode, 0) << packed.output;
    std::string architecture = run("dpkg", {"--print-architecture"}).output;
    architecture = architecture.substr(0, architecture.find('\n'));
    const fs::path deb = out.path() / ("veldoran_" VELDORAN_VERSION "_" + architecture + ".deb");
    ASSERT_TRUE(fs::is_regular_file(deb)) << packed.output;
    EXPECT_EQ(field(deb, "Package"), "veldoran");
    EXPECT_EQ(field(deb, "Version"), VELDORAN_VERSION);
    // From dpkg-shlibdeps: what the binaries link.
    for (const char* library : {"libqt6widgets6", "libasound2", "libsndfile1", "libdbus-1-3"})
        EXPECT_NE(field(deb, "Depends").find(library), std::string::npos) << field(deb, "Depends");

    const PurgedAtEnd purge;
    installtest::Run installed = run("dpkg", {"-i", QString::fromStdString(deb)});
    if (installed.exitCode != 0 && packageStatus() == "install ok unpacked") {
        // A dependency is missing: dpkg left the package unpacked, and apt
        // brings what it lacks and finishes it.
        installed = run("apt-get", {"-f", "install", "-y", "-q"}, 600000);
    }
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
    ASSERT_TRUE(isInstalled()) << packageStatus();

    installtest::ProgramHome home;
    const installtest::Recording recording =
        installtest::recordThrough(kUsrBin / "veldoran", kUsrBin / "veldoran-dde", home, 1.5);
    ASSERT_EQ(recording.problem, "") << home.debugLines();
    installtest::expectLogOfTheDefaultFormat(recording.log, 1.0); // of the 1.5 s recorded
    EXPECT_NE(testsupport::readFile(home.registryPath()).find("@=" + (kUsrLib / "libpeltavox.so").string() + "\n"),
              std::string::npos)
        << home.debugLines();

    const installtest::Run removed = run("dpkg", {"-r", "veldoran"});
    EXPECT_EQ(removed.exitCode, 0) << removed.output;
    EXPECT_FALSE(isInstalled());
    for (const fs::path& gone : {kUsrBin / "veldoran", kUsrBin / "veldoran-dde", kUsrBin / "peltavox-host", kUsrLib})
        EXPECT_FALSE(fs::exists(gone)) << gone;
}

} // namespace
