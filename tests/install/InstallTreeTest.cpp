// `cmake --install` of the build into a prefix of the test's own: the tree it
// makes holds what a desktop program needs and nothing else, every program
// and library finds the project's libraries inside the prefix by itself, and
// the installed program, with an empty class registry, registers its control,
// records and finds its help page.

#include "tests/install/ProgramRecording.h"

#include "shell/windows/Help.h"
#include "tests/support/PrivateHome.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <algorithm>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using installtest::run;

namespace {

const std::string kBin = VELDORAN_INSTALL_BINDIR;
const std::string kLib = VELDORAN_INSTALL_LIBDIR; // the program's own library folder
const std::string kData = VELDORAN_INSTALL_DATADIR;

// The project's shared libraries: each lies in the prefix, and is found there.
const char* const kProjectLibraries[] = {
    "libveldoran_ui.so",   "libplatform_debug.so",  "libplatform_automation.so",
    "libplatform_control.so", "libplatform_wavein.so", "libplatform_riffio.so",
    "libplatform_window.so",  "libveldoran_window_qt.so",
};

// Paths are relative to the prefix and written as filesBelow() gives them, so the two sets compare
// directly. The comparison works both ways: a file newly installed fails the first test until it
// is named here, just as a missing one does.
std::set<std::string> expectedFiles()
{
    std::set<std::string> files = {
        kBin + "/veldoran",
        kBin + "/peltavox-host",
        kBin + "/veldoran-dde",
        kLib + "/libpeltavox.so",
        kLib + "/libpeltavox_windows.so",
        kData + "/veldoran/veldoran.html",
        kData + "/applications/org.veldoran.Veldoran.desktop",
        kData + "/icons/hicolor/scalable/apps/org.veldoran.Veldoran.svg",
        kData + "/icons/hicolor/48x48/apps/org.veldoran.Veldoran.png",
        "lib/systemd/user/veldoran.service",
    };
    // One array serves both checks: each library must be installed, and a program that links it
    // must resolve it in the prefix.
    for (const char* library : kProjectLibraries)
        files.insert(kLib + "/" + library);
    return files;
}

// Directories themselves are left out, so an empty one that the install makes goes unnoticed.
std::set<std::string> filesBelow(const fs::path& root)
{
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory())
            files.insert(fs::relative(entry.path(), root).string());
    return files;
}

// Both paths are made canonical first, so /prefix/bin/../lib/x.so is compared as /prefix/lib/x.so.
// The slash added to the folder keeps /tmp/prefix2/x.so from counting as inside /tmp/prefix.
bool isInside(const fs::path& path, const fs::path& folder)
{
    const std::string inner = fs::weakly_canonical(path).string();
    const std::string outer = fs::weakly_canonical(folder).string() + "/";
    return inner.starts_with(outer);
}

class InstallTree : public ::testing::Test {
protected:
    // Each test gets an install of its own. A failed ASSERT here makes GoogleTest pass over the
    // test body, so no test runs on a half-made tree.
    void SetUp() override
    {
        const installtest::Run installed =
            run(CMAKE_COMMAND, {"--install", VELDORAN_BUILD_DIR, "--prefix", QString::fromStdString(prefix_.path())});
        ASSERT_EQ(installed.exitCode, 0) << installed.output;
    }
    fs::path at(const std::string& relative) const { return prefix_.path() / relative; }

    testsupport::TempFolder prefix_{"prefix"};
};

TEST_F(InstallTree, holdsTheProgramsTheirLibrariesAndDesktopFilesEachLibraryFoundInThePrefix)
{
    EXPECT_EQ(filesBelow(prefix_.path()), expectedFiles());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The loader searches this variable too; left set, it could supply a library that the
    // installed file cannot find by itself.
    env.remove("LD_LIBRARY_PATH");
    for (const std::string& file : expectedFiles()) {
        // The data files and the service unit are no ELF files, and ldd would fail on them.
        if (!file.starts_with(kBin + "/") && !file.starts_with(kLib + "/"))
            continue;
        SCOPED_TRACE(file);
        const installtest::Run ldd = run("ldd", {QString::fromStdString(at(file))}, 30000, env);
        ASSERT_EQ(ldd.exitCode, 0) << ldd.output;
        // ldd can end with status 0 although a library is missing, so its text has to be searched
        // as well.
        EXPECT_EQ(ldd.output.find("not found"), std::string::npos) << ldd.output;
        // "\tlibplatform_debug.so => /prefix/bin/../lib/veldoran/libplatform_debug.so (0x...)"
        std::istringstream lines(ldd.output);
        for (std::string line; std::getline(lines, line);) {
            // Lines without an arrow, such as those for the kernel's vdso and the loader itself,
            // name no library that was searched for.
            const std::size_t arrow = line.find(" => ");
            if (arrow == std::string::npos)
                continue;
            const std::size_t start = line.find_first_not_of(" \t");
            const std::string name = line.substr(start, arrow - start);
            // For "\tliba.so => /p/liba.so (0x7f)", start is 1 and arrow is 8: the name is the 7
            // characters from 1, the path the 10 from 12 up to the " (" at 22. With no " (" in the
            // line, the length wraps to a huge number and substr takes the rest.
            const std::string resolved = line.substr(arrow + 4, line.rfind(" (") - arrow - 4);
            // Asked of every library, not just the project's: the build folder exists on this
            // machine, so a run path left pointing there would work here and hide that the tree
            // depends on it.
            EXPECT_FALSE(isInside(resolved, VELDORAN_BUILD_DIR)) << line;
            const bool ours = std::find(std::begin(kProjectLibraries), std::end(kProjectLibraries), name) !=
                              std::end(kProjectLibraries);
            // Holds trivially for a system library, which may come from anywhere outside the build
            // folder; a project library has to come from the prefix.
            EXPECT_TRUE(!ours || isInside(resolved, prefix_.path())) << line;
        }
    }
}

TEST_F(InstallTree, installedProgramRegistersItsControlRecordsAndFindsItsHelp)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no private sound server: run the tests through scripts/test.sh";
    installtest::ProgramHome home;
    // With no registry file beforehand, the entry checked after the recording can only have been
    // written during it.
    ASSERT_FALSE(fs::exists(home.registryPath()));

    const installtest::Recording recording =
        installtest::recordThrough(at(kBin + "/veldoran"), at(kBin + "/veldoran-dde"), home, 1.5);
    ASSERT_EQ(recording.problem, "") << home.debugLines();
    installtest::expectLogOfTheDefaultFormat(recording.log, 1.0); // of the 1.5 s recorded

    const std::string control = (prefix_.path() / kLib / "libpeltavox.so").string();
    // The newline closes the match, so a longer path that merely begins with the control's does
    // not pass.
    EXPECT_NE(home.debugLines().find("The capture control is not registered: registered " + control + "\n"),
              std::string::npos)
        << home.debugLines();
    EXPECT_NE(testsupport::readFile(home.registryPath()).find("@=" + control + "\n"), std::string::npos);

    // The program looks for its page from its own folder.
    EXPECT_EQ(shell::helpFilePathFor(QString::fromStdString(at(kBin))).toStdString(),
              at(kData + "/veldoran/veldoran.html").string());
    EXPECT_EQ(testsupport::readFile(at(kData + "/veldoran/veldoran.html")),
              testsupport::readFile(VELDORAN_HELP_PAGE));
}

TEST_F(InstallTree, desktopFileIsValidAndTheUnitStartsTheInstalledProgramRecording)
{
    const std::string unit = testsupport::readFile(at("lib/systemd/user/veldoran.service"));
    // The prefix is given only to the install command, so this passes only if the unit names the
    // folder it was installed into. The newlines on both sides demand the whole line, with no
    // further arguments.
    EXPECT_NE(unit.find("\nExecStart=" + at(kBin + "/veldoran").string() + " --record\n"), std::string::npos)
        << unit;
    // The first two must be whole lines; the environment setting has no newlines around it and may
    // be part of a longer line.
    for (const char* line :
         {"\nRestart=on-failure\n", "\nWantedBy=default.target\n", "Environment=QT_QPA_PLATFORM=offscreen"})
        EXPECT_NE(unit.find(line), std::string::npos) << line;
    // Verified as systemd reads it: every setting known, the program there.
    if (!QStandardPaths::findExecutable("systemd-analyze").isEmpty()) {
        const installtest::Run verified =
            run("systemd-analyze", {"verify", QString::fromStdString(at("lib/systemd/user/veldoran.service").string())});
        EXPECT_EQ(verified.exitCode, 0) << verified.output;
        // A warning may leave the exit status at 0, so the tool must also stay silent.
        EXPECT_EQ(verified.output, "");
    }

    const fs::path desktopFile = at(kData + "/applications/org.veldoran.Veldoran.desktop");
    const std::string desktop = testsupport::readFile(desktopFile);
    for (const char* line : {"\nExec=veldoran\n", "\nIcon=org.veldoran.Veldoran\n",
                             "\nCategories=AudioVideo;Audio;Recorder;\n"})
        EXPECT_NE(desktop.find(line), std::string::npos) << line;
    // The skip leaves the test at once, so it stands after every check that needs no tool. The
    // missing systemd tool above is passed over with a plain if, since a skip there would leave
    // the desktop file unread.
    if (QStandardPaths::findExecutable("desktop-file-validate").isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed (scripts/setup.sh installs it)";
    const installtest::Run validated = run("desktop-file-validate", {QString::fromStdString(desktopFile)});
    EXPECT_EQ(validated.exitCode, 0) << validated.output;
    EXPECT_EQ(validated.output, "");
}

} // namespace
