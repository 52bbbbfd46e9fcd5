// A class registry, and a library it names, are used only when nobody but
// this user and root can have put them there or changed them: the file and
// every folder up to / belong to one of the two and are writable by neither
// group nor others, a sticky folder such as /tmp excepted. Shown on real files
// in the test's private home under the temporary folder, with a real library
// whose constructor leaves a marker file when it is loaded.

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Creation.h"
#include "platform/automation/SelfRegistration.h"
#include "platform/debug/DebugOutput.h"

#include "platform/automation/tests/TestEnvironment.h"
#include "tests/support/TestNames.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>

using namespace automation;
namespace fs = std::filesystem;

namespace {

const std::string kMarkerModule = AUTOMATION_MARKER_MODULE;
const CLSID kMarkerClass = guidFromLiteral("{0BADC0DE-0000-4000-8000-00000000AA01}");
// Built from kMarkerClass and therefore defined after it: objects at namespace scope in one file
// are initialised in the order they are written.
const std::string kClassKey = "CLSID\\" + formatGuid(kMarkerClass) + "\\InprocServer32";
// Stands for another user. No account with this number is needed, since lchown takes the bare uid.
constexpr uid_t kNobody = 65534;

// The files of a case: the registry and the library it names, in the home.
struct Files {
    std::string registry;
    std::string registryFolder;
    std::string library;
    std::string libraryFolder;
    std::string home;
};

// Refusals name folders with links resolved, and the temporary folder may itself be reached
// through a link, so expected texts need the same form. The path must exist, or fs::canonical
// throws.
std::string canonical(const std::string& path)
{
    return fs::canonical(path).string();
}

// The ASSERT needs a void function and leaves this helper alone: on failure the test is marked
// failed but the caller carries on.
void setMode(const std::string& path, mode_t mode)
{
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// Changes owner and group together. lchown acts on a link itself and not on its target, and the
// call needs root, so the cases that use it are marked ownerChange.
void giveToNobody(const std::string& path)
{
    ASSERT_EQ(::lchown(path.c_str(), kNobody, kNobody), 0) << path;
}

// Begins with a space so that it can follow either "it" or "its folder <path>". Run as root, the
// first gives "it belongs to user 65534, neither this user (0) nor root".
std::string notThisUser()
{
    return " belongs to user " + std::to_string(kNobody) + ", neither this user (" + std::to_string(::geteuid()) +
           ") nor root";
}

// Stores the entry exactly as given, so that a case can also register a relative name or a link.
// False means the registry refused the change.
bool registerLibrary(const std::string& entry)
{
    return ClassRegistry().edit([&](RegistryTree& tree) { tree.setValue(kClassKey, "", entry); });
}

struct Case {
    const char* name;
    bool ownerChange; // gives a file to another user, which only root can
    // Makes the files untrusted; returns the problem the refusal names.
    std::function<std::string(const Files&)> spoil;
};

// GoogleTest finds this overload through the argument's type and prints the case's phrase in place
// of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// Sets up a registry and a library that are both accepted, so that whatever a case then spoils is
// the sole cause of a refusal. The library is a marker module whose constructor writes the file
// named by AUTOMATION_TEST_MARKER, which lets a test see whether it was loaded at all.
class Trust : public testenv::PrivateHome {
protected:
    void SetUp() override
    {
        PrivateHome::SetUp();
        files_.home = home_.path().string();
        files_.registry = registryPath();
        files_.registryFolder = fs::path(registryPath()).parent_path().string();
        files_.libraryFolder = home_ / "lib";
        files_.library = home_ / "lib/marker.so";
        fs::create_directories(files_.libraryFolder);
        // A copy, because the cases change its mode and owner and the built module must stay as it
        // is.
        fs::copy_file(kMarkerModule, files_.library);
        // Sets the mode outright, so that the permissions of the build output cannot decide the
        // result.
        setMode(files_.library, 0755);
        // This first edit also creates the registry file that the cases go on to spoil.
        ASSERT_TRUE(registerLibrary(files_.library));
        ::setenv("AUTOMATION_TEST_MARKER", marker().c_str(), 1);
    }
    void TearDown() override { ::unsetenv("AUTOMATION_TEST_MARKER"); }

    std::string marker() const { return home_ / "loaded"; }
    // The marker appears as soon as the constructor has run, so it reveals a load even if the
    // library was closed again and an error returned.
    bool libraryRan() const { return fs::exists(marker()); }

    Files files_;
};

class UntrustedRegistry : public Trust, public ::testing::WithParamInterface<Case> {};

// Each entry spoils one thing and returns the words the refusal must contain. In the modes the
// group's write bit is 020 and the others' is 002, so 0664 offends through the group and 0646
// through others alone.
const Case kRegistryCases[] = {
    {"a registry its group can write", false,
     [](const Files& f) {
         setMode(f.registry, 0664);
         return std::string("it can be written by its group (mode 0664)");
     }},
    {"a registry others can write", false,
     [](const Files& f) {
         setMode(f.registry, 0646);
         return std::string("it can be written by others (mode 0646)");
     }},
    {"a registry in a folder its group can write", false,
     [](const Files& f) {
         setMode(f.registryFolder, 0775);
         return "its folder " + canonical(f.registryFolder) + " can be written by its group (mode 0775)";
     }},
    {"a registry two folders below one others can write without the sticky bit", false,
     [](const Files& f) {
         // The registry and its own folder stay as they were; a folder further up is opened, which
         // shows that the check climbs the path. 0777 lacks the sticky bit 01000 that would excuse
         // it.
         setMode(f.home, 0777);
         return "its folder " + canonical(f.home) + " can be written by others (mode 0777)";
     }},
    {"a link to a registry in a folder others can write", false,
     [](const Files& f) {
         // The link stays in its private folder while the real file moves to an open one. The
         // refusal names the open folder, so the check has to follow the link to where the file
         // lies.
         const std::string open = f.home + "/open";
         fs::create_directory(open);
         setMode(open, 0777);
         fs::rename(f.registry, open + "/classes.reg");
         fs::create_symlink(open + "/classes.reg", f.registry);
         return "its folder " + canonical(open) + " can be written by others (mode 0777)";
     }},
    {"a registry of another user", true,
     [](const Files& f) {
         giveToNobody(f.registry);
         return "it" + notThisUser();
     }},
    {"a registry in another user's folder", true,
     [](const Files& f) {
         giveToNobody(f.registryFolder);
         return "its folder " + canonical(f.registryFolder) + notThisUser();
     }},
};

TEST_P(UntrustedRegistry, isNeitherReadNorChangedAndNoLibraryItNamesIsLoaded)
{
    const Case& c = GetParam();
    if (c.ownerChange && ::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user (uid " << kNobody << ")";
    // Spoiling comes first: the content saved next is then that of the spoiled registry, and
    // output from setting up the case stays out of the capture below.
    const std::string problem = c.spoil(files_);
    const std::string before = testenv::readFile(files_.registry);
    const std::string refusal = "the class registry " + files_.registry + " is not used: " + problem;

    debug::ScopedCapture debug;
    std::string why;
    EXPECT_FALSE(ClassRegistry().read(&why));
    EXPECT_EQ(why, refusal);
    // Comparing the whole list also proves that one read gives one warning.
    EXPECT_EQ(debug.warnings(), std::vector<std::string>{"Class registry " + files_.registry + " is not used: " +
                                                         problem + "\n"});

    // The program's own words then: it cannot create the control.
    void* out = nullptr;
    // The caller sees a class that is not registered, with the registry's refusal passed on word
    // for word as the reason.
    EXPECT_EQ(createInstance(kMarkerClass, IID_IUnknown, &out, &why), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(why, refusal);
    EXPECT_FALSE(libraryRan());

    EXPECT_FALSE(registerLibrary(files_.library));
    // Nor does a container register its own server over it.
    debug.clear();
    // The capture was cleared just before, so the last warning comes from this call. Failed is the
    // required outcome: an unusable registry must not be taken for one that merely lacks the
    // class.
    EXPECT_EQ(registerWhereMissing(kMarkerClass, files_.library, "The marker"), SelfRegistration::Failed);
    EXPECT_NE(debug.warnings().back().find("The marker cannot be registered: " + refusal), std::string::npos)
        << debug.warnings().back();
    EXPECT_FALSE(libraryRan());
    // Neither the direct edit nor the self-registration may have changed a byte.
    EXPECT_EQ(testenv::readFile(files_.registry), before);
}

// GoogleTest does not accept spaces in test names, so the phrases are converted first.
INSTANTIATE_TEST_SUITE_P(Registry, UntrustedRegistry, ::testing::ValuesIn(kRegistryCases),
                         [](const auto& info) { return testsupport::testNameOf(info.param.name); });

class UntrustedLibrary : public Trust, public ::testing::WithParamInterface<Case> {};

// A library case's problem is "<entry>|<problem>" when the registry names it
// by another entry than its path.
const Case kLibraryCases[] = {
    {"a library others can write", false,
     [](const Files& f) {
         setMode(f.library, 0757);
         return std::string("it can be written by others (mode 0757)");
     }},
    {"a library its group can write", false,
     [](const Files& f) {
         setMode(f.library, 0775);
         return std::string("it can be written by its group (mode 0775)");
     }},
    {"a library in a folder others can write", false,
     [](const Files& f) {
         setMode(f.libraryFolder, 0777);
         return "its folder " + canonical(f.libraryFolder) + " can be written by others (mode 0777)";
     }},
    {"a library named without its folder", false,
     [](const Files&) {
         // Uses EXPECT because the lambda returns a string, and ASSERT works in void functions
         // alone. The registry itself accepts the relative name; the refusal comes when the
         // library is to be loaded.
         EXPECT_TRUE(registerLibrary("marker.so"));
         return std::string("marker.so|it is no absolute path");
     }},
    {"a library of another user", true,
     [](const Files& f) {
         giveToNobody(f.library);
         return "it" + notThisUser();
     }},
};

TEST_P(UntrustedLibrary, isNotLoadedAndItsConstructorNeverRuns)
{
    const Case& c = GetParam();
    if (c.ownerChange && ::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user (uid " << kNobody << ")";
    std::string problem = c.spoil(files_);
    std::string entry = files_.library;
    // "marker.so|it is no absolute path" has its bar at index 9: the entry becomes "marker.so",
    // and erasing 10 characters leaves "it is no absolute path". Without a bar the entry stays the
    // library's full path.
    if (const std::size_t bar = problem.find('|'); bar != std::string::npos) {
        entry = problem.substr(0, bar);
        problem.erase(0, bar + 1);
    }

    debug::ScopedCapture debug;
    void* out = nullptr;
    std::string why;
    // The registry is in order here and the class is found, so the code is that of a library that
    // could not be had, unlike the registry cases.
    EXPECT_EQ(createInstance(kMarkerClass, IID_IUnknown, &out, &why), CO_E_DLLNOTFOUND);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(why, "library " + entry + " is not loaded: " + problem);
    EXPECT_EQ(debug.warnings(), std::vector<std::string>{"Library " + entry + " of class " + formatGuid(kMarkerClass) +
                                                         " is not loaded: " + problem + "\n"});
    // The error code alone would not prove this, since a constructor runs during dlopen, before
    // any later step can fail.
    EXPECT_FALSE(libraryRan());
}

INSTANTIATE_TEST_SUITE_P(Library, UntrustedLibrary, ::testing::ValuesIn(kLibraryCases),
                         [](const auto& info) { return testsupport::testNameOf(info.param.name); });

using TrustedFiles = Trust;

// The counterpart to the refusals: these arrangements must still load. The cases run in one home
// and nothing resets it between rounds, so a folder made sticky in one round is not put back for
// the next.
TEST_F(TrustedFiles, areUsedInAPrivateHomeAndUnderStickyFoldersOthersCanWrite)
{
    const struct {
        const char* what;
        std::function<void(const Files&)> make;
    } cases[] = {
        {"as registered, in a private home under the temporary folder", [](const Files&) {}},
        {"a registry only its owner can read", [](const Files& f) { setMode(f.registry, 0600); }},
        {"a registry in a sticky folder others can write",
         [](const Files& f) { setMode(f.registryFolder, 01777); }},
        {"a library in a sticky folder others can write",
         [](const Files& f) { setMode(f.libraryFolder, 01777); }},
        {"a library named through a link",
         [](const Files& f) {
             fs::create_symlink(f.library, f.home + "/link.so");
             // Replaces the entry registered just before the case ran, so the library is now
             // reached through the link.
             ASSERT_TRUE(registerLibrary(f.home + "/link.so"));
         }},
    };
    int copy = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy each time, so each load is a first load and runs the constructor.
        const std::string library = files_.libraryFolder + "/marker" + std::to_string(++copy) + ".so";
        fs::copy_file(kMarkerModule, library);
        setMode(library, 0755);
        files_.library = library;
        ASSERT_TRUE(registerLibrary(library));
        // Runs after the plain registration, because a case may tighten the registry's mode or
        // register another entry.
        c.make(files_);
        // Clears the marker of the round before; otherwise libraryRan would be true without a new
        // load. Removing a file that is not there is no error.
        fs::remove(marker());

        debug::ScopedCapture debug;
        void* out = nullptr;
        std::string why;
        // Loaded: then found to be no server.
        EXPECT_EQ(createInstance(kMarkerClass, IID_IUnknown, &out, &why), CO_E_ERRORINDLL) << why;
        EXPECT_TRUE(libraryRan());
        // The message after << is evaluated just when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(debug.warnings().empty()) << debug.warnings().front();
    }
}

TEST_F(TrustedFiles, noRegistryNorItsFolderIsMadeInAnotherUsersFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user (uid " << kNobody << ")";
    const std::string other = files_.home + "/other";
    fs::create_directory(other);
    giveToNobody(other);
    // None of the folders below "other" exist yet, so the nearest one that can be judged is
    // "other" itself, and the warning names it.
    const std::string registry = other + "/.local/share/veldoran/classes.reg";

    debug::ScopedCapture debug;
    EXPECT_FALSE(ClassRegistry(registry).edit([](RegistryTree& tree) { tree.setValue("A", "", "1"); }));
    EXPECT_EQ(debug.warnings(), std::vector<std::string>{"Class registry " + registry + " is not changed: its folder " +
                                                         canonical(other) + notThisUser() + "\n"});
    // The check has to come before the folders are made: a refusal that left .local behind would
    // already have written into the other user's folder.
    EXPECT_FALSE(fs::exists(other + "/.local"));
}

TEST_F(TrustedFiles, aRegistryMadeUnderAnOpenUmaskIsWritableByItsOwnerOnly)
{
    // Removes what SetUp created under the usual umask, so that the folder, the registry and its
    // lock file are made anew below.
    fs::remove_all(files_.registryFolder);
    // With a umask of 0 the system strips nothing from the requested modes, so the result shows
    // what the registry code asks for. The umask belongs to the whole process and is restored
    // before the ASSERT, which could leave the test early.
    const mode_t previous = ::umask(0);
    const bool made = registerLibrary(files_.library);
    ::umask(previous);
    ASSERT_TRUE(made);
    for (const std::string& path : {files_.registry, files_.registry + ".lock", files_.registryFolder}) {
        SCOPED_TRACE(path);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // 022 joins the write bits of group (020) and others (002); a mode such as 0644 or 0755
        // gives 0 here.
        EXPECT_EQ(st.st_mode & 022, 0u);
    }
    // What the registry code creates must also pass its own check when it is read back.
    EXPECT_TRUE(ClassRegistry().read());
}

} // namespace
