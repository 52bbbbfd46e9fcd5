// The fake drive service that logger tests drive: what it answers and what it
// counts must match what those tests are told.

#include "platform/drives/testing/FakeDriveService.h"
#include "platform/drives/tests/DriveTestHome.h"

namespace {

namespace fs = std::filesystem;
using drives::DiskSpace;
using drives::FakeDriveService;

// Holds the fake to its settings: a test gives letters a folder, type and space, asks questions as
// a logger would, and compares answers and counters. Types and space come from what was set, while
// the file services work on the real temporary folder behind a letter. Each test builds its own
// fake, so neither drives nor counts carry over.
class FakeDrives : public drivetest::PrivateHome {};

TEST_F(FakeDrives, answersWhatTheTestSet)
{
    FakeDriveService drives;
    // Only the folder is given here, and the type asserted below is then DriveFixed. The letters
    // are set as c, F, D but listed in upper case and in order.
    drives.setDrive('c', {folder("c")});
    drives.setDrive('F', {folder("f"), drives::DriveRemote, DiskSpace{5, 10}});
    drives.setDrive('D', {folder("d"), drives::DriveCdRom, std::nullopt});
    EXPECT_EQ(drives.logicalDrives(), (std::vector<std::string>{"C:\\", "D:\\", "F:\\"}));
    EXPECT_EQ(drives.driveType("C:\\"), drives::DriveFixed);
    EXPECT_EQ(drives.driveType("f:"), drives::DriveRemote);
    EXPECT_EQ(drives.driveType("E:\\"), drives::DriveNoRootDir);
    EXPECT_EQ(drives.driveType("nonsense"), drives::DriveNoRootDir);
    // No value has two causes here: D: was set without space, and E: was never set.
    EXPECT_FALSE(drives.diskFreeSpace("D:\\"));
    EXPECT_FALSE(drives.diskFreeSpace("E:\\"));
    // That folder was never made below f; the 5 comes from the space set for the drive.
    EXPECT_EQ(drives.diskFreeSpace("F:\\Veldoran Log Data")->freeBytes, 5u);
    EXPECT_EQ(drives.nativePath("c:\\Veldoran Log Data\\x.wav"), root() / "c" / "Veldoran Log Data" / "x.wav");
    EXPECT_FALSE(drives.nativePath("C:\\..\\x"));

    drives.removeDrive('f');
    EXPECT_EQ(drives.driveType("F:"), drives::DriveNoRootDir);
}

TEST_F(FakeDrives, countsTypeQueriesPerLetterAndEverySpaceQuery)
{
    FakeDriveService drives;
    drives.setDrive('C', {folder("c")});
    // Questions count whether or not the drive exists, so Q: has one although it was never set.
    // "C:\" and "c:" fall to the same letter and make two.
    drives.driveType("C:\\");
    drives.driveType("c:");
    drives.driveType("Q:\\");
    drives.driveType("");
    drives.diskFreeSpace("C:\\");
    drives.diskFreeSpace("Q:\\");
    drives.diskFreeSpace("");
    EXPECT_EQ(drives.typeQueries('C'), 2);
    EXPECT_EQ(drives.typeQueries('c'), 2);
    EXPECT_EQ(drives.typeQueries('Q'), 1);
    EXPECT_EQ(drives.typeQueries('A'), 0);
    EXPECT_EQ(drives.spaceQueries(), 3);
}

TEST_F(FakeDrives, spaceSettersKeepWhatTheyDoNotName)
{
    FakeDriveService drives;
    drives.setDrive('C', {folder("c")});
    // More free bytes than the default total of 2,000,000,000 are taken as given, not cut down to
    // it.
    drives.setFreeBytes('c', 5'000'000'000);
    EXPECT_EQ(drives.diskFreeSpace("C:")->freeBytes, 5'000'000'000u);
    EXPECT_EQ(drives.diskFreeSpace("C:")->totalBytes, 2'000'000'000u) << "the total stays as it was";
    drives.setSpace('C', std::nullopt);
    EXPECT_FALSE(drives.diskFreeSpace("C:"));
    // With the space cleared there is no total left to keep, so the 7 free bytes become the total
    // as well.
    drives.setFreeBytes('C', 7);
    EXPECT_EQ(drives.diskFreeSpace("C:")->freeBytes, 7u);
    EXPECT_EQ(drives.diskFreeSpace("C:")->totalBytes, 7u);
}

TEST_F(FakeDrives, fileServicesWorkOnTheRealFolder)
{
    FakeDriveService drives;
    drives.setDrive('C', {folder("c")});
    // D: points to a folder that is never made, like a drive that was pulled out. createFolder
    // must fail on it and leave its root unmade.
    drives.setDrive('D', {root() / "unplugged"});
    EXPECT_TRUE(drives.createFolder("C:\\Veldoran Log Data"));
    // Written past the fake, so the listing shows that it reads the disk. The rename, the
    // existence check and the deletion below each build on the step before.
    drivetest::writeFile(root() / "c" / "Veldoran Log Data" / "960612143005 .wav", "RIFF");
    EXPECT_EQ(drives.listFiles("C:\\Veldoran Log Data", ".wav"), std::vector<std::string>{"960612143005 .wav"});
    EXPECT_TRUE(drives.renameFile("C:\\Veldoran Log Data\\960612143005 .wav",
                                  "C:\\Veldoran Log Data\\960612143005  - 150000.wav"));
    EXPECT_TRUE(drives.fileExists("C:\\Veldoran Log Data\\960612143005  - 150000.wav"));
    EXPECT_TRUE(drives.deleteFile("C:\\Veldoran Log Data\\960612143005  - 150000.wav"));
    EXPECT_FALSE(drives.createFolder("D:\\Veldoran Log Data"));
    EXPECT_FALSE(fs::exists(root() / "unplugged"));
}

} // namespace
