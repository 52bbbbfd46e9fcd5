// `cmake --install` of the build into a prefix of the test's own: the tree it
// makes holds what a desktop program needs and nothing else, every program
// and library finds the project's libraries inside the prefix by itself, the
// installed program, with an empty class registry, registers its control,
// records and finds its help page, and the user unit lies where the user's
// systemd reads it for the prefix.

#include "tests/install/ProgramRecording.h"

#include "shell/windows/Help.h"
#include "tests/support/PrivateHome.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <algorithm>
#include <set>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;
using installtest::run;

namespace {

// All three are used as paths relative to the prefix. at() and the staged trees join them with
// operator/, which would drop the prefix in front of an absolute path.
const std::string kBin = VELDORAN_INSTALL_BINDIR;
const std::string kLib = VELDORAN_INSTALL_LIBDIR; // the program's own library folder
const std::string kData = VELDORAN_INSTALL_DATADIR;
// A prefix that is neither /usr, /usr/local nor the home's ~/.local.
const std::string kOtherPrefixUnit = kData + "/systemd/user/veldoran.service";
const std::string kOtherPrefixWebUnit = kData + "/systemd/user/veldoran-web.service";

// The project's shared libraries: each lies in the prefix, and is found there.
const char* const kProjectLibraries[] = {
    "libveldoran_ui.so",   "libplatform_debug.so",  "libplatform_automation.so",
    "libplatform_control.so", "libplatform_wavein.so", "libplatform_riffio.so",
    "libplatform_window.so",  "libveldoran_window_qt.so",
};

// The complete list, relative to the prefix. It is compared for equality, so a file newly
// installed by the build must be added here, and it also chooses which files ldd is run on.
std::set<std::string> expectedFiles()
{
    std::set<std::string> files = {
        kBin + "/veldoran",
        kBin + "/peltavox-host",
        kBin + "/veldoran-dde",
        kBin + "/veldoran-clip",
        kBin + "/veldoran-web",
        kLib + "/libpeltavox.so",
        kLib + "/libpeltavox_windows.so",
        kData + "/veldoran/veldoran.html",
        kData + "/applications/org.veldoran.Veldoran.desktop",
        kData + "/icons/hicolor/scalable/apps/org.veldoran.Veldoran.svg",
        kData + "/icons/hicolor/48x48/apps/org.veldoran.Veldoran.png",
        kData + "/man/man1/veldoran.1.gz",
        kData + "/man/man1/veldoran-dde.1.gz",
        kData + "/man/man1/veldoran-clip.1.gz",
        kData + "/man/man1/veldoran-web.1.gz",
        kData + "/man/man1/peltavox-host.1.gz",
        kData + "/doc/veldoran/copyright",
        kData + "/doc/veldoran/changelog.gz",
        kOtherPrefixUnit,
        kOtherPrefixWebUnit,
    };
    // Taken from the same table that the ldd check reads, so a library added there is expected in
    // the tree and checked for its place at once.
    for (const char* library : kProjectLibraries)
        files.insert(kLib + "/" + library);
    return files;
}

// Paths come out relative to `root`, in the form expectedFiles() uses. Folders are left out, so an
// empty folder in the tree makes no difference to the comparison.
std::set<std::string> filesBelow(const fs::path& root)
{
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory())
            files.insert(fs::relative(entry.path(), root).string());
    return files;
}

// Both paths are resolved first, since ldd prints runpath results with ".." in them:
// /p/bin/../lib/x.so becomes /p/lib/x.so. The slash added to `outer` keeps /prefix2/x.so from
// counting as inside /prefix; the folder itself does not count either.
bool isInside(const fs::path& path, const fs::path& folder)
{
    const std::string inner = fs::weakly_canonical(path).string();
    const std::string outer = fs::weakly_canonical(folder).string() + "/";
    return inner.starts_with(outer);
}

// `cmake --install` of the build into `prefix`, under `destdir` when it is not
// empty, with `env` for HOME and the XDG folders.
installtest::Run install(const fs::path& prefix, const fs::path& destdir = {},
                         QProcessEnvironment env = QProcessEnvironment::systemEnvironment())
{
    // DESTDIR only moves where the files are written: prefix /usr with destdir /tmp/s writes below
    // /tmp/s/usr, while paths written into the installed files still name /usr. `env` is a copy,
    // so the caller's environment stays as it was.
    if (!destdir.empty())
        env.insert("DESTDIR", QString::fromStdString(destdir.string()));
    return run(CMAKE_COMMAND, {"--install", VELDORAN_BUILD_DIR, "--prefix", QString::fromStdString(prefix.string())},
               120000, env);
}

// Each test gets a new fixture object and so a fresh installation in a folder of its own. When the
// installation fails, the ASSERT in SetUp keeps the test's body from running.
class InstallTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        const installtest::Run installed = install(prefix_.path());
        ASSERT_EQ(installed.exitCode, 0) << installed.output;
    }
    fs::path at(const std::string& relative) const { return prefix_.path() / relative; }

    testsupport::TempFolder prefix_{"prefix"};
};

TEST_F(InstallTree, holdsTheProgramsTheirLibrariesAndDesktopFilesEachLibraryFoundInThePrefix)
{
    // Equality of the sets fails both for a file that is missing and for one that nobody listed.
    EXPECT_EQ(filesBelow(prefix_.path()), expectedFiles());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With this variable set, the loader could find the libraries through it and hide a wrong run
    // path in the binaries.
    env.remove("LD_LIBRARY_PATH");
    for (const std::string& file : expectedFiles()) {
        // Only programs and libraries have something for ldd to resolve; the data files are passed
        // over.
        if (!file.starts_with(kBin + "/") && !file.starts_with(kLib + "/"))
            continue;
        SCOPED_TRACE(file);
        const installtest::Run ldd = run("ldd", {QString::fromStdString(at(file))}, 30000, env);
        ASSERT_EQ(ldd.exitCode, 0) << ldd.output;
        EXPECT_EQ(ldd.output.find("not found"), std::string::npos) << ldd.output;
        // "\tlibplatform_debug.so => /prefix/bin/../lib/veldoran/libplatform_debug.so (0x...)"
        std::istringstream lines(ldd.output);
        for (std::string line; std::getline(lines, line);) {
            // Lines without an arrow, such as those for the loader itself and the kernel's vdso,
            // name no library that was searched for.
            const std::size_t arrow = line.find(" => ");
            if (arrow == std::string::npos)
                continue;
            // For "\tlibplatform_debug.so => /p/lib/x.so (0x1)", start is 1 and arrow 21, so the
            // name is the 20 characters between. The path begins at 25, after the four characters
            // of " => ", and ends before " (" at 36, which gives 11 characters.
            const std::size_t start = line.find_first_not_of(" \t");
            const std::string name = line.substr(start, arrow - start);
            const std::string resolved = line.substr(arrow + 4, line.rfind(" (") - arrow - 4);
            // Holds for every resolved library, listed or not: one taken from the build folder
            // would work only on the machine that built it.
            EXPECT_FALSE(isInside(resolved, VELDORAN_BUILD_DIR)) << line;
            const bool ours = std::find(std::begin(kProjectLibraries), std::end(kProjectLibraries), name) !=
                              std::end(kProjectLibraries);
            // Libraries of the system may come from anywhere else; only those in the table must
            // resolve inside the prefix.
            EXPECT_TRUE(!ours || isInside(resolved, prefix_.path())) << line;
        }
    }
}

TEST_F(InstallTree, installedProgramRegistersItsControlRecordsAndFindsItsHelp)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no private sound server: run the tests through scripts/test.sh";
    installtest::ProgramHome home;
    // The registry must be absent beforehand, or the registration checked below could be left over
    // from before the recording.
    ASSERT_FALSE(fs::exists(home.registryPath()));

    const installtest::Recording recording =
        installtest::recordThrough(at(kBin + "/veldoran"), at(kBin + "/veldoran-dde"), home, 1.5);
    ASSERT_EQ(recording.problem, "") << home.debugLines();
    installtest::expectLogOfTheDefaultFormat(recording.log, 1.0); // of the 1.5 s recorded

    // Compared as plain text with what the program logs and writes, so the path is joined without
    // resolving links. The newline after it in both searches makes the path end there.
    const std::string control = (prefix_.path() / kLib / "libpeltavox.so").string();
    EXPECT_NE(home.debugLines().find("The capture control is not registered: registered " + control + "\n"),
              std::string::npos)
        << home.debugLines();
    EXPECT_NE(testsupport::readFile(home.registryPath()).find("@=" + control + "\n"), std::string::npos);

    // The program looks for its page from its own folder.
    EXPECT_EQ(shell::helpFilePathFor(QString::fromStdString(at(kBin))).toStdString(),
              at(kData + "/veldoran/veldoran.html").string());
    // The contents are compared too, so a page of the right name but with other text fails.
    EXPECT_EQ(testsupport::readFile(at(kData + "/veldoran/veldoran.html")),
              testsupport::readFile(VELDORAN_HELP_PAGE));
}

TEST_F(InstallTree, desktopFileIsValidAndTheUnitStartsTheInstalledProgramRecording)
{
    const fs::path unitFile = at(kOtherPrefixUnit);
    const std::string unit = testsupport::readFile(unitFile);
    // The newlines at both ends match a whole line, so an additional option after --record would
    // fail as well.
    EXPECT_NE(unit.find("\nExecStart=" + at(kBin + "/veldoran").string() + " --record\n"), std::string::npos)
        << unit;
    // This offset divides the file: what lies before it counts as the unit section. It must be
    // found first, because with npos every setting found would seem to lie before it.
    const std::size_t service = unit.find("\n[Service]\n");
    ASSERT_NE(service, std::string::npos) << unit;
    struct Line {
        const char* text;
        bool inUnitSection; // else in [Service] or [Install]
    };
    const Line lines[] = {
        {"\nAfter=graphical-session.target sound.target pipewire.service pipewire-pulse.service "
         "pulseaudio.service\n",
         true},
        {"\nStartLimitIntervalSec=300\n", true},
        {"\nStartLimitBurst=10\n", true},
        {"\nType=notify\n", false},
        {"\nNotifyAccess=main\n", false},
        {"\nWatchdogSec=30\n", false},
        {"\nRestart=on-failure\n", false},
        {"\nRestartSec=5\n", false},
        {"\nUMask=0027\n", false},
        {"\nNoNewPrivileges=yes\n", false},
        {"\nPrivateTmp=yes\n", false},
        {"\nProtectKernelTunables=yes\n", false},
        {"\nRestrictSUIDSGID=yes\n", false},
        {"\nWantedBy=default.target\n", false},
    };
    for (const Line& line : lines) {
        const std::size_t found = unit.find(line.text);
        EXPECT_NE(found, std::string::npos) << line.text;
        // A setting that is missing has found == npos, which is never below `service`, so a
        // missing unit-section line fails here as well.
        EXPECT_EQ(found < service, line.inUnitSection) << line.text;
    }
    // The sound servers and the desktop order the start; none is pulled in.
    // Without a display the program goes offscreen by itself.
    for (const char* absent : {"\nWants=", "\nRequires=", "\nBindsTo=", "QT_QPA_PLATFORM"})
        EXPECT_EQ(unit.find(absent), std::string::npos) << absent;
    // Verified as systemd reads it: every setting known, the program there,
    // and its manual page, which man finds in the prefix.
    if (!QStandardPaths::findExecutable("systemd-analyze").isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MANPATH", QString::fromStdString(at(kData + "/man").string()));
        const installtest::Run verified =
            run("systemd-analyze", {"verify", QString::fromStdString(unitFile.string())}, 120000, env);
        EXPECT_EQ(verified.exitCode, 0) << verified.output;
        // Warnings count too, even when the exit code is 0.
        EXPECT_EQ(verified.output, "");
    }

    const fs::path desktopFile = at(kData + "/applications/org.veldoran.Veldoran.desktop");
    const std::string desktop = testsupport::readFile(desktopFile);
    for (const char* line : {"\nExec=veldoran\n", "\nIcon=org.veldoran.Veldoran\n",
                             "\nCategories=AudioVideo;Audio;Recorder;\n"})
        EXPECT_NE(desktop.find(line), std::string::npos) << line;
    // Skipped only at the end, so everything above has been checked by then and a failure there
    // still counts.
    if (QStandardPaths::findExecutable("desktop-file-validate").isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed (scripts/setup.sh installs it)";
    const installtest::Run validated = run("desktop-file-validate", {QString::fromStdString(desktopFile)});
    EXPECT_EQ(validated.exitCode, 0) << validated.output;
    EXPECT_EQ(validated.output, "");
}

// Where systemd's user manager reads units: /usr/lib/systemd/user,
// /usr/local/lib/systemd/user and ~/.local/share/systemd/user; any other
// prefix's share/systemd/user only through XDG_DATA_DIRS, so its installation
// says how to link the unit.
TEST(InstallUnit, liesWhereTheUsersSystemdReadsItForThePrefix)
{
    testsupport::TempFolder folder("unit");
    const fs::path home = folder.path() / "home";
    const fs::path staged = folder.path() / "staged";
    struct Case {
        const char* name;
        fs::path prefix;
        bool staged; // installed under DESTDIR, as the package is
        std::string unitDir;
        bool linkHint;
    };
    // The first prefix already lies in the test's folder and is installed to directly. The others
    // are staged, so the machine's own /usr and /opt are not written to.
    const Case cases[] = {
        {"the home's .local", home / ".local", false, kData + "/systemd/user", false},
        {"/usr/local", "/usr/local", true, "lib/systemd/user", false},
        {"/usr, as in the package", "/usr", true, "lib/systemd/user", false},
        {"a prefix of its own", "/opt/veldoran", true, kData + "/systemd/user", true},
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(home.string()));
    // If set, it would take the place of ~/.local/share as the user's data folder, and the first
    // case would no longer depend on HOME alone.
    env.remove("XDG_DATA_HOME");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed between cases: the tree of /usr contains that of /usr/local, so a leftover unit
        // would turn up as local/lib/systemd/user/veldoran.service and make two units where one is
        // expected.
        fs::remove_all(staged);
        fs::remove_all(home);
        const installtest::Run installed = install(c.prefix, c.staged ? staged : fs::path(), env);
        ASSERT_EQ(installed.exitCode, 0) << installed.output;
        // relative_path() takes off the leading slash, giving staged/opt/veldoran; joined with the
        // slash, the result would be the real /opt/veldoran.
        const fs::path tree = c.staged ? staged / c.prefix.relative_path() : c.prefix;
        const fs::path unit = tree / c.unitDir / "veldoran.service";
        // The unit must name the final prefix, not the staging folder it is read from.
        EXPECT_NE(testsupport::readFile(unit).find("\nExecStart=" + (c.prefix / kBin / "veldoran").string() +
                                                   " --record\n"),
                  std::string::npos)
            << unit;
        // The whole tree is searched, so a second copy in another folder fails even when the right
        // one is there.
        std::vector<std::string> units;
        for (const auto& entry : fs::recursive_directory_iterator(tree))
            if (entry.path().filename() == "veldoran.service")
                units.push_back(fs::relative(entry.path(), tree).string());
        EXPECT_EQ(units, std::vector<std::string>{c.unitDir + "/veldoran.service"});
        const std::string link = "systemctl --user link " + (c.prefix / c.unitDir / "veldoran.service").string();
        // Checked both ways: the hint must appear for the prefix of its own and must not appear
        // for the three that systemd reads by itself.
        EXPECT_EQ(installed.output.find(link) != std::string::npos, c.linkHint) << installed.output;
    }
}

} // namespace
