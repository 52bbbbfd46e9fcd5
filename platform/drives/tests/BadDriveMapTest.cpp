// A drive map that gives no C:, or that is no drive map at all: C: is the home
// folder as on a first start, a file that cannot be read as a map is kept
// aside as drives.ini.bad with a warning, and a drive's line that makes no
// sense is passed over alone.

#include "platform/debug/DebugOutput.h"
#include "platform/drives/MappedDriveService.h"
#include "platform/drives/MountTable.h"
#include "platform/drives/tests/DriveTestHome.h"

#include <algorithm>
#include <functional>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using drives::MappedDriveService;

const std::string kFirstMapHeader = "; Drive letters of Veldoran";

// The folders for C: and D: differ from the home folder, so a C: taken from the map can be told
// from the fallback.
class BadDriveMap : public drivetest::PrivateHome {
protected:
    fs::path badPath() const { return mapPath().string() + ".bad"; }
    std::string home() const { return drivetest::PrivateHome::home().string(); }
    std::string folderC() const { return root().string() + "/c"; }
    std::string folderD() const { return root().string() + "/d"; }
};

// The text and the expected strings hold placeholders until the test expands them, since the
// temporary paths are known only at run time.
struct MapCase {
    const char* name;
    std::string text;           // the map as found ($C and $D stand for two folders of the test's)
    bool cIsHome;               // else C: is $C
    bool keptAside;             // drives.ini.bad holds `text`
    std::string newMap;         // the map afterwards: "first start", "unchanged" or the text appended
    std::string warning;        // part of the one warning line; empty: no line
};

TEST_F(BadDriveMap, cIsTheHomeFolderAndAFileThatIsNoMapIsKeptAside)
{
    // The two texts with NUL bytes are built with an explicit length (16 and 10), because a plain
    // literal would end at its first NUL. Empty and blank texts count as no map at all, so they
    // bring neither a warning nor a kept file; a text of comments alone is a map that lacks C: and
    // is added to.
    const std::vector<MapCase> cases = {
        {"an empty file", "", true, false, "first start", ""},
        {"blanks only", " \n\r\n", true, false, "first start", ""},
        {"garbage bytes", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), true, true, "first start",
         "cannot be read (line 1: not a \"letter=folder\" line); it is kept as "},
        {"a NUL in a folder", std::string("C=/tmp\0/x\n", 10), true, true, "first start",
         "cannot be read (line 1: a NUL byte)"},
        {"an unknown name", "Drive=$D\nC=$C\n", true, true, "first start", "unknown name \"Drive\""},
        {"only D=", "D=$D\n", true, false, "C=$HOME\n", "has no C: line; C: is the home folder $HOME"},
        {"comments only", "; every letter removed by hand\n", true, false, "C=$HOME\n", "has no C: line"},
        {"C= with an empty value", "C=\nD=$D", true, false, "\nC=$HOME\n", "has no C: line"},
        {"C: a relative folder", "C=logs\nD=$D\n", true, false, "C=$HOME\n", "has no C: line"},
        {"a good map", "[Drives]\nC=$C\nD=$D\nD.Type=3\n", false, false, "unchanged", ""},
        {"a byte order mark", "\xEF\xBB\xBF" "C=$C\nD=$D\n", false, false, "unchanged", ""},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the map and any drives.ini.bad of the case before, which would otherwise upset
        // the check that no file was kept aside.
        fs::remove_all(mapPath().parent_path());
        fs::create_directories(folderC());
        fs::create_directories(folderD());
        const auto expand = [&](std::string text) {
            for (const auto& [name, value] : {std::pair<std::string, std::string>{"$HOME", home()},
                                              {"$C", folderC()}, {"$D", folderD()}})
                for (std::size_t at; (at = text.find(name)) != std::string::npos;)
                    text.replace(at, name.size(), value);
            return text;
        };
        const std::string found = expand(c.text);
        writeMap(found);

        // Must stand before the service is made: the map is read, and the warning given, during
        // construction.
        debug::ScopedCapture debug;
        MappedDriveService service(mapPath().string());
        // The program's start maps the volumes mounted since, here the root
        // volume on a device of its own: it never takes C:.
        const fs::path sys = folder("sys");
        const std::vector<std::string> added =
            service.mapNewVolumes(drives::mounts::parseMountInfo("1 0 250:99 / / rw - ext4 /dev/vdz rw\n"), sys);
        EXPECT_EQ(std::count(added.begin(), added.end(), "C:"), 0);
        EXPECT_EQ(service.nativePath("C:"), fs::path(c.cIsHome ? home() : folderC()));
        // Only for maps that give D: an absolute folder and stay in use; a map kept aside takes
        // its D: line with it.
        if (found.find("D=/") != std::string::npos && !c.keptAside) {
            EXPECT_EQ(service.nativePath("D:"), fs::path(folderD())) << "the rest of the map counts";
        }

        EXPECT_EQ(fs::exists(badPath()), c.keptAside);
        if (c.keptAside) {
            EXPECT_EQ(drivetest::readFile(badPath()), found) << "the bad map is kept byte for byte";
        }
        // mapNewVolumes() may have appended a line for the root volume by now, so the checks below
        // compare the beginning of the file and not the whole of it.
        const std::string now = drivetest::readFile(mapPath());
        if (c.newMap == "first start") {
            EXPECT_EQ(now.rfind(kFirstMapHeader, 0), 0u) << now;
            EXPECT_NE(now.find("\nC=" + home() + "\n"), std::string::npos) << now;
        } else if (c.newMap == "unchanged") {
            EXPECT_EQ(now.rfind(found, 0), 0u) << now;
            // The search starts at the last character of the found text, its line break, so a C:
            // line appended right after it is seen while the map's own C: line, further up, is
            // not.
            EXPECT_EQ(now.find("\nC=", found.size() - 1), std::string::npos) << now;
        } else {
            // For "D=$D\n" the file must go on with the C: line directly. The text that ends
            // without a line break expects one first, or C= would run into the D: line.
            EXPECT_EQ(now.rfind(found + expand(c.newMap), 0), 0u) << now;
        }
        // The next start reads the map as made now, without a word.
        debug::ScopedCapture next;
        MappedDriveService again(mapPath().string());
        EXPECT_EQ(again.nativePath("C:"), service.nativePath("C:"));
        EXPECT_FALSE(fs::exists(mapPath().string() + ".bad.bad"));
        // Lines that make no sense stay in the map, so each start may report them again; any other
        // message means the first start left something unsettled.
        for (const std::string& line : next.lines())
            EXPECT_NE(line.find("passed over"), std::string::npos) << line;

        std::vector<std::string> warnings;
        for (const std::string& line : debug.lines())
            if (line.find("passed over") == std::string::npos)
                warnings.push_back(line);
        if (c.warning.empty()) {
            EXPECT_TRUE(warnings.empty()) << (warnings.empty() ? "" : warnings[0]);
        } else {
            // Stops the test here when there is no warning, as the lines below index the first
            // one.
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0].rfind("Drive map " + mapPath().string() + " ", 0), 0u) << warnings[0];
            EXPECT_NE(warnings[0].find(expand(c.warning)), std::string::npos) << warnings[0];
            if (c.keptAside) {
                EXPECT_NE(warnings[0].find("it is kept as " + badPath().string()
                                           + " and made again as on a first start\n"),
                          std::string::npos)
                    << warnings[0];
            }
        }
    }
}

TEST_F(BadDriveMap, aNewBadMapReplacesAnOlderOne)
{
    // The first service moves this text aside and writes a new map, which the next writeMap()
    // overwrites; the second service then finds a drives.ini.bad already there and has to replace
    // it.
    writeMap("older garbage\n");
    { MappedDriveService first(mapPath().string()); }
    writeMap("newer garbage\n");
    MappedDriveService second(mapPath().string());
    EXPECT_EQ(drivetest::readFile(badPath()), "newer garbage\n");
    EXPECT_EQ(second.nativePath("C:"), fs::path(home()));
}

// Opening a FIFO for reading normally blocks until a writer comes, so a service that opened the
// map before looking at its kind would hang this test.
TEST_F(BadDriveMap, whatCannotBeReadAsAFileIsKeptAsideWithoutWaiting)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        mode_t kind;
    };
    // Each function makes the odd object at the map's own path. A failed ASSERT inside one leaves
    // only that function, not the test.
    const std::vector<Case> cases = {
        {"a folder", [](const fs::path& p) { fs::create_directories(p); }, S_IFDIR},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, S_IFIFO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(mapPath().parent_path());
        fs::create_directories(mapPath().parent_path());
        c.make(mapPath());
        debug::ScopedCapture debug;
        MappedDriveService service(mapPath().string());
        EXPECT_EQ(service.nativePath("C:"), fs::path(home()));
        struct stat st {};
        // lstat looks at the object without opening it, so the FIFO cannot block the test either;
        // the mask below drops the permission bits and leaves the kind to compare.
        ASSERT_EQ(::lstat(badPath().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.kind) << "kept as it was";
        EXPECT_TRUE(fs::is_regular_file(mapPath()));
        EXPECT_NE(drivetest::readFile(mapPath()).find("\nC=" + home() + "\n"), std::string::npos);
        ASSERT_EQ(debug.lines().size(), 1u);
        EXPECT_NE(debug.lines()[0].find("cannot be read (not a regular file); it is kept as " + badPath().string()),
                  std::string::npos)
            << debug.lines()[0];
    }
}

// When the move aside fails, the service still has to give drives, but from memory alone: writing
// a new map would destroy the only copy of the old one.
TEST_F(BadDriveMap, aMapThatCannotBeKeptAsideIsLeftAsItIs)
{
    writeMap("garbage\n");
    fs::create_directories(badPath() / "full"); // a folder of that name, not empty: no file replaces it
    debug::ScopedCapture debug;
    MappedDriveService service(mapPath().string());
    EXPECT_EQ(service.nativePath("C:"), fs::path(home()));
    // The found text must be all there is: no header and no C: line added.
    EXPECT_EQ(drivetest::readFile(mapPath()), "garbage\n");
    ASSERT_EQ(debug.lines().size(), 1u);
    EXPECT_NE(debug.lines()[0].find("nor kept as " + badPath().string()), std::string::npos) << debug.lines()[0];
    EXPECT_NE(debug.lines()[0].find("the drives found are used for this run only"), std::string::npos);
}

} // namespace
