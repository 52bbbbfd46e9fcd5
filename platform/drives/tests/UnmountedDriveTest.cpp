// A drive whose folder was the root of a mounted volume is not there while the
// volume is unmounted: no space, no paths, so no log folder is made on the
// volume beneath its empty mount point; it is there again once mounted.
//
// The test runs itself again in a private mount namespace (unshare -rm) with a
// tmpfs of its own, which it can unmount and mount again there; it skips where
// no such namespace can be made.

#include "platform/drives/MappedDriveService.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr const char* kInside = "VELDORAN_UNMOUNTED_DRIVE";

void checkInside(const fs::path& mount)
{
    const fs::path map = fs::path(mount).parent_path() / (mount.filename().string() + ".drives.ini");
    std::ofstream(map) << "C=" << fs::temp_directory_path().string() << "\nD=" << mount.string() << "\n";
    drives::MappedDriveService drives(map.string());
    ASSERT_TRUE(drives.diskFreeSpace("D:\\"));
    ASSERT_TRUE(drives.createFolder("D:\\Veldoran Log Data"));

    ASSERT_EQ(::umount(mount.c_str()), 0);
    EXPECT_FALSE(drives.diskFreeSpace("D:\\"));
    EXPECT_FALSE(drives.nativePath("D:\\Veldoran Log Data"));
    EXPECT_FALSE(drives.createFolder("D:\\Veldoran Log Data"));
    EXPECT_FALSE(fs::exists(mount / "Veldoran Log Data")) << "made on the volume beneath";
    EXPECT_TRUE(drives.diskFreeSpace("C:\\")) << "the other drives are there";

    ASSERT_EQ(::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=1m"), 0);
    EXPECT_TRUE(drives.diskFreeSpace("D:\\"));
    EXPECT_TRUE(drives.createFolder("D:\\Veldoran Log Data"));
    fs::remove(map);
}

TEST(UnmountedDrive, isNotThereUntilItsVolumeIsMountedAgain)
{
    if (const char* mount = std::getenv(kInside)) {
        checkInside(mount);
        return;
    }
    char self[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    std::string dir = (fs::temp_directory_path() / "unmounted-drive-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    // The paths go to the shell as arguments, never into the script's text.
    const std::string command = std::string(kInside) + "='" + dir + "' unshare -rm sh -c " +
                                "'mount -t tmpfs -o size=1m tmpfs \"$0\" || exit 77; "
                                "exec \"$1\" --gtest_filter=UnmountedDrive.*' '" +
                                dir + "' '" + self + "'";
    const int status = std::system(command.c_str());
    fs::remove_all(dir);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77 || std::system("unshare -rm true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the test inside failed; run " << command;
}

} // namespace
