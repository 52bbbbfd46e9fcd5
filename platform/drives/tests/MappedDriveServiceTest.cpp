// The mapped drive service: the map file, the first map of this machine, and
// types and space from the real file systems.

#include "platform/debug/DebugOutput.h"
#include "platform/drives/DriveService.h"
#include "platform/drives/MappedDriveService.h"
#include "platform/drives/tests/DriveTestHome.h"
#include "platform/settings/IniSettingsStore.h"

#include <climits>
#include <map>
#include <set>
#include <sstream>

#include <sys/statfs.h>
#include <sys/statvfs.h>

namespace {

namespace fs = std::filesystem;
using drives::MappedDriveService;

// The file system type of each mount point, read here without the service's
// own parser: the last mount at a point is the one that is seen.
struct SeenMount {
    std::string fsType;
    // Taken from the options of the mount itself, not from those of the file system that follow
    // the dash.
    bool readOnly = false;
};
// Parses one mount per line, keyed by mount point; assigning through the key lets a later mount
// replace an earlier one at the same point. For example, "40 29 8:17 / /media/my\040disk ro,nosuid
// shared:5 - ext4 /dev/sdb1 rw" becomes "/media/my disk" with type ext4 and readOnly true.
std::map<std::string, SeenMount> mountsOfThisMachine()
{
    std::map<std::string, SeenMount> mounts;
    std::istringstream in(drivetest::readFile("/proc/self/mountinfo"));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point, options, field;
        fields >> id >> parent >> device >> root >> point >> options;
        // The number of fields between the options and the lone "-" varies and may be zero, so
        // they are skipped up to the dash; the type is the next field.
        while (fields >> field && field != "-") {
        }
        std::string fsType;
        fields >> fsType;
        // The kernel writes a space in a path as these four characters, since spaces separate the
        // fields.
        for (std::size_t at; (at = point.find("\\040")) != std::string::npos;)
            point.replace(at, 4, " ");
        // Commas at both ends make this a match of a whole option: "ro,nosuid" becomes
        // ",ro,nosuid," and matches, while "errors=remount-ro" does not.
        mounts[point] = {fsType, ("," + options + ",").find(",ro,") != std::string::npos};
    }
    return mounts;
}

// Finds the mount with the longest path that leads to the folder: for /data/logs, a mount at /data
// wins over the one at /. The folder must exist, because canonical throws otherwise.
std::string fsTypeHolding(const fs::path& folder)
{
    const auto mounts = mountsOfThisMachine();
    std::string best, type;
    const std::string path = fs::canonical(folder).string() + "/";
    for (const auto& [point, mount] : mounts) {
        // The closing slash keeps a mount at /data from claiming /database; the root already ends
        // in one.
        const std::string prefix = point == "/" ? "/" : point + "/";
        if (path.compare(0, prefix.size(), prefix) == 0 && prefix.size() >= best.size()) {
            best = prefix;
            type = mount.fsType;
        }
    }
    return type;
}

// Adds nothing to the base: the map is what is under test, so each test writes its own, or none,
// and builds the service itself.
class MappedDrives : public drivetest::PrivateHome {};

TEST_F(MappedDrives, mapGivesLettersFoldersAndTypeOverrides)
{
    const auto c = folder("c"), d = folder("d"), e = folder("e");
    // The map mixes what a hand-edited file may hold: a comment, a section header, spaces around
    // key and value, a CRLF line end, and letters and type keys in either case.
    MappedDriveService service(writeMap("; drives\n[Drives]\nC=" + c.string() + "\n  d = " + d.string()
                                        + "  \r\nd.type=5\nE=" + e.string() + "\nE.Type=3\n"));
    EXPECT_EQ(service.logicalDrives(), (std::vector<std::string>{"C:\\", "D:\\", "E:\\"}));
    EXPECT_EQ(service.nativePath("D:\\x"), d / "x");
    EXPECT_EQ(service.driveType("D:\\"), drives::DriveCdRom);
    EXPECT_EQ(service.driveType("d:"), drives::DriveCdRom);
    // The type belongs to the drive, so a path below the root gets the same answer, whether or not
    // that folder exists.
    EXPECT_EQ(service.driveType("E:\\Veldoran Log Data"), drives::DriveFixed);

    // C: is typed by the file system that holds the temporary folder.
    const std::string fsType = fsTypeHolding(c);
    const int type = service.driveType("C:\\");
    if (fsType == "tmpfs" || fsType == "ramfs") {
        EXPECT_EQ(type, drives::DriveRamDisk);
    } else if (fsType == "ext4" || fsType == "xfs" || fsType == "btrfs" || fsType == "overlay" || fsType == "zfs") {
        // The file system type alone cannot tell a fixed disk from a removable one, so both
        // answers pass.
        EXPECT_TRUE(type == drives::DriveFixed || type == drives::DriveRemovable) << type;
    } else {
        EXPECT_TRUE(type >= drives::DriveRemovable && type <= drives::DriveRamDisk) << fsType << ": " << type;
    }
    EXPECT_EQ(service.driveType("c:"), type);

    // Unmapped letters, an empty string, a letter without its colon and a ".." step are all
    // answered as a drive without a root, not as an error.
    for (const std::string root : {"A:\\", "B:", "F:\\", "", "C", "C:\\.."})
        EXPECT_EQ(service.driveType(root), drives::DriveNoRootDir) << root;
    EXPECT_FALSE(service.diskFreeSpace("F:\\"));
}

TEST_F(MappedDrives, driveLinesThatMakeNoSenseArePassedOver)
{
    const auto c = folder("c"), g = folder("g");
    // The capture must exist before the service, whose constructor reads the map and reports the
    // lines it passes over.
    debug::ScopedCapture debug;
    // Seven lines, of which 2, 3, 4, 5 and 7 are passed over: a relative folder, an empty folder,
    // a type out of range, a letter mapped twice and an empty type. That leaves C: with its first
    // folder, G: without an override, and no F:.
    MappedDriveService service(writeMap("C=" + c.string() + "\nF=relative/folder\nF=\nG.Type=9\n"
                                        "C=/elsewhere\nG=" + g.string() + "\nG.Type=\n"));
    EXPECT_EQ(service.logicalDrives(), (std::vector<std::string>{"C:\\", "G:\\"}));
    EXPECT_EQ(service.nativePath("C:"), c);
    EXPECT_NE(service.driveType("G:"), 9);
    const auto lines = debug.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Drive map " + mapPath().string() + " line 2: the folder must be an absolute path; the line "
                                                            "is passed over\n");
    EXPECT_NE(lines[3].find("line 5: the letter is mapped already"), std::string::npos) << lines[3];
}

TEST_F(MappedDrives, missingFolderIsADriveWithoutRoot)
{
    const fs::path gone = root() / "gone";
    MappedDriveService service(writeMap("C=" + gone.string() + "\n"));
    // The letter stays listed although its folder is missing; only the type and the services tell
    // that nothing is there.
    EXPECT_EQ(service.logicalDrives(), std::vector<std::string>{"C:\\"});
    EXPECT_EQ(service.driveType("C:\\"), drives::DriveNoRootDir);
    EXPECT_FALSE(service.diskFreeSpace("C:\\"));
    EXPECT_TRUE(service.listFiles("C:\\Veldoran Log Data", ".wav").empty());
    EXPECT_FALSE(service.createFolder("C:\\Veldoran Log Data"));
    EXPECT_FALSE(service.fileExists("C:\\Veldoran Log Data\\x.wav"));
    EXPECT_FALSE(service.deleteFile("C:\\Veldoran Log Data\\x.wav"));
    EXPECT_FALSE(service.renameFile("C:\\a.wav", "C:\\b.wav"));
    // None of the calls above, createFolder in particular, may have made the root of the missing
    // drive.
    EXPECT_FALSE(fs::exists(gone));

    // The path now exists but is an ordinary file, which must count as a missing root as well. The
    // same service is asked again.
    drivetest::writeFile(gone, "a file, not a folder");
    EXPECT_EQ(service.driveType("C:"), drives::DriveNoRootDir);
    EXPECT_FALSE(service.diskFreeSpace("C:"));
}

TEST_F(MappedDrives, pseudoAndMemoryFileSystemsAreTypedAsSuch)
{
    MappedDriveService service(writeMap("D=/proc\nE=/sys\nF=/dev/shm\n"));
    EXPECT_EQ(service.driveType("D:"), drives::DriveUnknown);
    EXPECT_EQ(service.driveType("E:"), drives::DriveUnknown);
    const std::string shm = fsTypeHolding("/dev/shm");
    // What is mounted at /dev/shm depends on the machine, so the type is checked only where it is
    // a tmpfs.
    if (shm == "tmpfs") {
        EXPECT_EQ(service.driveType("F:"), drives::DriveRamDisk);
    }
}

TEST_F(MappedDrives, spaceIsTheFileSystemsIn64Bits)
{
    // Checked at compile time: a narrower field would cut large sizes without any error at run
    // time.
    static_assert(std::is_same_v<decltype(drives::DiskSpace::freeBytes), std::uint64_t>);
    static_assert(std::is_same_v<decltype(drives::DiskSpace::totalBytes), std::uint64_t>);
    const auto c = folder("c");
    MappedDriveService service(writeMap("C=" + c.string() + "\n"));
    // One reading before the service's calls and one after them bracket its answer, since the file
    // system is in use by others.
    struct statvfs before {};
    ASSERT_EQ(::statvfs(c.c_str(), &before), 0);
    const auto space = service.diskFreeSpace("C:\\");
    const auto again = service.diskFreeSpace("c:\\Veldoran Log Data");
    struct statvfs after {};
    ASSERT_EQ(::statvfs(c.c_str(), &after), 0);
    ASSERT_TRUE(space && again);

    // statvfs counts its blocks in units of f_frsize, not of f_bsize.
    const std::uint64_t unit = before.f_frsize;
    EXPECT_EQ(space->totalBytes, std::uint64_t(before.f_blocks) * unit);
    EXPECT_GT(space->totalBytes, 0u);
    EXPECT_GT(space->freeBytes, 0u);
    EXPECT_LE(space->freeBytes, space->totalBytes);
    // Others may write meanwhile: the free space lies between the two readings, give or take.
    const std::uint64_t low = std::min(before.f_bavail, after.f_bavail) * unit;
    const std::uint64_t high = std::max(before.f_bavail, after.f_bavail) * unit;
    const std::uint64_t slack = 256ull << 20;
    // The slack of 256 MiB is added on the left instead of being taken from low: these are
    // unsigned numbers, and low - slack would wrap to a huge value on a nearly full disk.
    EXPECT_GE(space->freeBytes + slack, low);
    EXPECT_LE(space->freeBytes, high + slack);
    // A size above 2,147,483,647 bytes is needed for this check to mean anything, so smaller file
    // systems skip it.
    if (std::uint64_t(before.f_blocks) * unit > std::uint64_t(INT32_MAX)) {
        EXPECT_GT(space->totalBytes, std::uint64_t(INT32_MAX)) << "a big drive is not cut to 32 bits";
    }
}

TEST_F(MappedDrives, firstStartMapsHomeAndTheVolumesOfThisMachine)
{
    // Only a start without a map makes one, so the test is void if a map is there already.
    ASSERT_FALSE(fs::exists(mapPath()));
    MappedDriveService service; // the default map path, in the test's config home
    EXPECT_EQ(service.mapPath(), mapPath().string());
    ASSERT_TRUE(fs::is_regular_file(mapPath()));
    EXPECT_EQ(std::vector<std::string>{"drives.ini"},
              [&] {
                  // The whole folder is listed, so a temporary left behind by the writing of the
                  // map would show up as a second name.
                  std::vector<std::string> names;
                  for (const auto& entry : fs::directory_iterator(mapPath().parent_path()))
                      names.push_back(entry.path().filename().string());
                  return names;
              }())
        << "no temporary file is left";

    const std::vector<std::string> roots = service.logicalDrives();
    ASSERT_FALSE(roots.empty());
    EXPECT_EQ(roots[0], "C:\\");
    EXPECT_EQ(service.nativePath("C:"), home());
    EXPECT_LE(roots.size(), 25u);

    const auto mounts = mountsOfThisMachine();
    const std::set<std::string> notDrives = {"proc", "sysfs", "cgroup", "cgroup2", "devtmpfs", "devpts", "tmpfs",
                                             "ramfs", "iso9660", "udf", "securityfs", "debugfs", "tracefs",
                                             "mqueue", "hugetlbfs", "bpf", "pstore", "configfs", "autofs"};
    std::set<fs::path> folders;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        // Index 0 is C, 1 is D and so on; a gap in the letters fails the next check.
        const char letter = static_cast<char>('C' + i);
        ASSERT_EQ(roots[i], std::string(1, letter) + ":\\") << "letters follow each other from C:";
        const fs::path folder = *service.nativePath(std::string(1, letter) + ":");
        EXPECT_TRUE(folders.insert(folder).second) << folder << " has two letters";
        EXPECT_NE(service.driveType(roots[i]), drives::DriveUnknown) << folder;
        // C: is the home folder, which need not be a mount point, so the checks below do not apply
        // to it.
        if (letter == 'C')
            continue;
        const auto mount = mounts.find(folder.string());
        ASSERT_NE(mount, mounts.end()) << folder << " is not a mount point";
        EXPECT_FALSE(notDrives.count(mount->second.fsType)) << folder << ": " << mount->second.fsType;
        EXPECT_FALSE(mount->second.readOnly) << folder;
        // rfind with position 0 can match only at the start, so it returns 0 just when the folder
        // lies in the tree. The added slash makes /run itself match "/run/", while /runner does
        // not.
        for (const std::string tree : {"/proc/", "/sys/", "/dev/", "/run/"})
            EXPECT_NE((folder.string() + "/").rfind(tree, 0), 0u) << folder;
    }

    // The next start reads the map as written, and leaves it alone.
    const std::string written = drivetest::readFile(mapPath());
    // The line breaks on both sides ask for a complete line, not for a part of a longer one.
    EXPECT_NE(written.find("\nC=" + home().string() + "\n"), std::string::npos) << written;
    MappedDriveService next;
    EXPECT_EQ(next.logicalDrives(), roots);
    for (const std::string& root : roots)
        EXPECT_EQ(next.nativePath(root), service.nativePath(root));
    EXPECT_EQ(drivetest::readFile(mapPath()), written);
}

TEST_F(MappedDrives, mapKeepsItsLettersWhenTheHomeMoves)
{
    const auto old = folder("old-home");
    // The map is in place before the service starts, so the old folder must win over the present
    // home, which a first start would have given to C:.
    writeMap("C=" + old.string() + "\n");
    MappedDriveService service;
    EXPECT_EQ(service.nativePath("C:"), old);
}

TEST_F(MappedDrives, mapThatCannotBeWrittenServesThisRun)
{
    // With a file in the way, no folder for the map can be made. Unlike a folder without write
    // permission, this stops root as well.
    drivetest::writeFile(configHome(), "a file where the config folder should be");
    debug::ScopedCapture debug;
    MappedDriveService service(MappedDriveService::defaultMapPath());
    // The first map still holds in memory, so the drives work for this run; the failed write costs
    // just one debug line.
    EXPECT_EQ(service.nativePath("C:"), home());
    ASSERT_EQ(debug.lines().size(), 1u);
    EXPECT_NE(debug.lines()[0].find("cannot be written"), std::string::npos) << debug.lines()[0];
    EXPECT_EQ(drivetest::readFile(configHome()), "a file where the config folder should be");
}

} // namespace
