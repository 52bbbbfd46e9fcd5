// The Debian package: cpack makes it from the build; lintian finds no error
// and no warning in it; unpacked into a folder of the test's own (the
// machine's package database untouched), it holds what the installation
// holds under /usr and its programs run and record from there. Installed
// into the machine with its dependencies, only when asked for (CI=true or
// VELDORAN_TEST_PACKAGE=1), the installed program records a log and the
// removal takes every file away again.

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
// dpkg gives up at once on a database another process has locked; apt waits
// up to this long for it.
const QString kLockTimeout = QStringLiteral("DPkg::Lock::Timeout=120");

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
// is left as the test found it.
struct PurgedAtEnd {
    ~PurgedAtEnd()
    {
        if (isKnown())
            run("apt-get", {"-o", kLockTimeout, "purge", "-y", "-q", "veldoran"}, 300000);
    }
};

// The package, made by cpack from the build the first time a test of this
// process needs it (ctest runs each test in a process of its own, and a test
// that is skipped needs none). Empty when cpack failed; `packing` says why.
struct Package {
    fs::path deb;
    std::string packing;
};

const Package& madePackage()
{
    static testsupport::TempFolder out("deb");
    static const Package package = [] {
        const installtest::Run packed = run(CPACK_COMMAND, {"-G", "DEB", "-B", QString::fromStdString(out.path()),
                                                            "--config", VELDORAN_BUILD_DIR "/CPackConfig.cmake"},
                                            240000);
        std::string architecture = run("dpkg", {"--print-architecture"}).output;
        architecture = architecture.substr(0, architecture.find('\n'));
        const fs::path deb = out.path() / ("veldoran_" VELDORAN_VERSION "_" + architecture + ".deb");
        const bool made = packed.exitCode == 0 && fs::is_regular_file(deb);
        return Package{made ? deb : fs::path(), packed.output};
    }();
    return package;
}

class DebPackage : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("dpkg-deb").isEmpty())
            GTEST_SKIP() << "dpkg-deb is not installed: no Debian package can be made here";
    }
};

TEST_F(DebPackage, lintianFindsNoErrorAndNoWarning)
{
    if (QStandardPaths::findExecutable("lintian").isEmpty())
        GTEST_SKIP() << "lintian is not installed (scripts/setup.sh installs it)";
    const fs::path& deb = madePackage().deb;
    ASSERT_FALSE(deb.empty()) << madePackage().packing;
    const installtest::Run checked =
        run("lintian", {"--fail-on", "error,warning", QString::fromStdString(deb)}, 300000);
    EXPECT_EQ(checked.exitCode, 0) << checked.output;
    for (const char* level : {"E: ", "W: "})
        EXPECT_EQ(checked.output.find(level), std::string::npos) << checked.output;
}

TEST_F(DebPackage, namesItsDependenciesAndHasNoMaintainerScripts)
{
    const fs::path& deb = madePackage().deb;
    ASSERT_FALSE(deb.empty()) << madePackage().packing;
    EXPECT_EQ(field(deb, "Package"), "veldoran");
    EXPECT_EQ(field(deb, "Version"), VELDORAN_VERSION);
    // From dpkg-shlibdeps: what the binaries link.
    const std::string depends = field(deb, "Depends");
    for (const char* library : {"libqt6widgets6", "libasound2", "libsndfile1", "libdbus-1-3"})
        EXPECT_NE(depends.find(library), std::string::npos) << depends;
    EXPECT_EQ(field(deb, "Recommends"), "libasound2-plugins, dbus-user-session");
    EXPECT_EQ(field(deb, "Suggests"), "xdg-utils");

    // The libraries are found through RUNPATH: nothing for ldconfig to do.
    testsupport::TempFolder control("control");
    ASSERT_EQ(run("dpkg-deb", {"--control", QString::fromStdString(deb), QString::fromStdString(control.path())})
                  .exitCode,
              0);
    for (const char* script : {"preinst", "postinst", "prerm", "postrm", "triggers"})
        EXPECT_FALSE(fs::exists(control.path() / script)) << script;
}

TEST_F(DebPackage, unpackedInAFolderItsProgramsRunAndRecordFromThere)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no private sound server: run the tests through scripts/test.sh";
    const fs::path& deb = madePackage().deb;
    ASSERT_FALSE(deb.empty()) << madePackage().packing;
    testsupport::TempFolder root("unpacked");
    const installtest::Run unpacked =
        run("dpkg-deb", {"--extract", QString::fromStdString(deb), QString::fromStdString(root.path())});
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.output;
    const fs::path bin = root.path() / kUsrBin.relative_path();
    const fs::path lib = root.path() / kUsrLib.relative_path();

    // Where systemd and man look for a package's files.
    const std::string unit = testsupport::readFile(root.path() / "usr/lib/systemd/user/veldoran.service");
    EXPECT_NE(unit.find("\nExecStart=" + (kUsrBin / "veldoran").string() + " --record\n"), std::string::npos) << unit;
    const std::string webUnit = testsupport::readFile(root.path() / "usr/lib/systemd/user/veldoran-web.service");
    EXPECT_NE(webUnit.find("\nExecStart=" + (kUsrBin / "veldoran-web").string() + "\n"), std::string::npos) << webUnit;
    // Under ProtectHome=read-only the index's reader still needs its folder
    // for SQLite's -wal and -shm files, else it cannot open the index.
    EXPECT_NE(webUnit.find("\nProtectHome=read-only\n"), std::string::npos) << webUnit;
    EXPECT_NE(webUnit.find("\nReadWritePaths=-%h/.local/share/veldoran\n"), std::string::npos) << webUnit;
    for (const char* file : {"usr/share/doc/veldoran/copyright", "usr/share/doc/veldoran/changelog.gz",
                             "usr/share/man/man1/veldoran.1.gz", "usr/share/man/man1/veldoran-dde.1.gz",
                             "usr/share/man/man1/veldoran-clip.1.gz", "usr/share/man/man1/veldoran-web.1.gz",
                             "usr/share/man/man1/peltavox-host.1.gz"})
        EXPECT_TRUE(fs::is_regular_file(root.path() / file)) << file;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("LD_LIBRARY_PATH");
    const installtest::Run version =
        run(QString::fromStdString((bin / "veldoran").string()), {"--version"}, 30000, env);
    EXPECT_EQ(version.exitCode, 0) << version.output;
    EXPECT_EQ(version.output, "veldoran " VELDORAN_VERSION "\n");

    installtest::ProgramHome home;
    const installtest::Recording recording =
        installtest::recordThrough(bin / "veldoran", bin / "veldoran-dde", home, 1.5);
    ASSERT_EQ(recording.problem, "") << home.debugLines();
    installtest::expectLogOfTheDefaultFormat(recording.log, 1.0); // of the 1.5 s recorded
    EXPECT_NE(testsupport::readFile(home.registryPath()).find("@=" + (lib / "libpeltavox.so").string() + "\n"),
              std::string::npos)
        << home.debugLines();
}

TEST_F(DebPackage, installsWithItsDependenciesRecordsAndIsRemovedWhole)
{
    if (qgetenv("CI") != "true" && qgetenv("VELDORAN_TEST_PACKAGE") != "1")
        GTEST_SKIP() << "installs into this machine's package database: set VELDORAN_TEST_PACKAGE=1 (or CI=true) "
                        "to run it";
    if (QStandardPaths::findExecutable("apt-get").isEmpty())
        GTEST_SKIP() << "apt-get is not installed: the package cannot be installed here";
    if (::geteuid() != 0)
        GTEST_SKIP() << "installing a package takes root";
    if (packageStatus().starts_with("install "))
        GTEST_SKIP() << "a veldoran package is installed on this machine: the test would replace and remove it";
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no private sound server: run the tests through scripts/test.sh";

    const fs::path& deb = madePackage().deb;
    ASSERT_FALSE(deb.empty()) << madePackage().packing;
    const PurgedAtEnd purge;
    // apt brings what the package depends on (not what it recommends) and
    // waits for a lock that another process holds.
    const installtest::Run installed = run("apt-get", {"-o", kLockTimeout, "install", "-y", "-q",
                                                       "--no-install-recommends", QString::fromStdString(deb)},
                                           600000);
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

    const installtest::Run removed = run("apt-get", {"-o", kLockTimeout, "remove", "-y", "-q", "veldoran"}, 300000);
    EXPECT_EQ(removed.exitCode, 0) << removed.output;
    EXPECT_FALSE(isInstalled());
    for (const fs::path& gone :
         {kUsrBin / "veldoran", kUsrBin / "veldoran-dde", kUsrBin / "veldoran-clip", kUsrBin / "peltavox-host", kUsrLib})
        EXPECT_FALSE(fs::exists(gone)) << gone;
}

} // namespace
