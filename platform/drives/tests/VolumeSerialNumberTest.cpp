// The volume of a drive: letters whose folders lie on one file system share
// one, as the sums of their space must see them, and the fake tells the same
// when a test puts two letters on one.

#include "platform/drives/MappedDriveService.h"
#include "platform/drives/testing/FakeDriveService.h"
#include "platform/drives/tests/DriveTestHome.h"

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class VolumeSerialNumber : public drivetest::PrivateHome {};

TEST_F(VolumeSerialNumber, foldersOnOneFileSystemShareTheirVolume)
{
    const fs::path c = folder("c"), d = folder("logs/d");
    drives::MappedDriveService service(writeMap("C=" + c.string() + "\nD=" + d.string() + "\nE=/proc\nF="
                                                + (root() / "gone").string() + "\n"));
    struct stat st {};
    ASSERT_EQ(::stat(c.c_str(), &st), 0);
    EXPECT_EQ(service.volumeSerialNumber("C:\\"), std::uint64_t(st.st_dev));
    EXPECT_EQ(service.volumeSerialNumber("D:\\Veldoran Log Data"), service.volumeSerialNumber("C:"));
    EXPECT_EQ(service.volumeSerialNumber("d:"), service.footprint("D:")->volume);
    EXPECT_NE(service.volumeSerialNumber("E:"), service.volumeSerialNumber("C:")) << "another file system";
    for (const std::string root : {"F:", "G:", "", "C"})
        EXPECT_FALSE(service.volumeSerialNumber(root)) << root << ": no drive there";
}

TEST(FakeVolumeSerialNumber, eachDriveIsAVolumeOfItsOwnUntilATestSharesOne)
{
    drives::FakeDriveService service;
    for (const char letter : {'C', 'D', 'E'})
        service.setDrive(letter, {"/tmp", drives::DriveFixed});
    EXPECT_NE(service.volumeSerialNumber("C:"), service.volumeSerialNumber("D:"));
    service.setVolume('d', 7);
    service.setVolume('E', 7);
    EXPECT_EQ(service.volumeSerialNumber("D:\\"), std::uint64_t{7});
    EXPECT_EQ(service.volumeSerialNumber("e:"), std::uint64_t{7});
    EXPECT_NE(service.volumeSerialNumber("C:"), service.volumeSerialNumber("D:"));
    EXPECT_FALSE(service.volumeSerialNumber("Q:"));
}

} // namespace
