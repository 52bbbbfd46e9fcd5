// Letters added to a drive map that exists: a folder the operator chooses.
// Every line of the map stays, and a letter once given keeps its folder.

#include "platform/debug/DebugOutput.h"
#include "platform/drives/DriveService.h"
#include "platform/drives/MountTable.h"
#include "platform/drives/tests/DriveTestHome.h"

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using drives::MappedDriveService;

class DriveMapAddition : public drivetest::PrivateHome {
protected:
    // C: D: and F: mapped, E: free below the highest letter.
    std::string writeThreeDrives()
    {
        const std::string text = "; kept as it is\nC=" + folder("c").string() + "\nD=" + folder("d").string()
                                 + "\nD.Type=5\nF=" + folder("f").string();
        writeMap(text);
        return text;
    }
};

TEST_F(DriveMapAddition, aChosenFolderGetsTheLetterAfterTheHighestOneAndKeepsIt)
{
    const std::string original = writeThreeDrives();
    const fs::path nas = folder("mnt/nas share");
    MappedDriveService service(mapPath().string());
    EXPECT_EQ(service.mapFolder(nas), "G:");
    EXPECT_EQ(service.nativePath("G:\\Veldoran Log Data"), nas / "Veldoran Log Data");
    EXPECT_EQ(service.logicalDrives(), (std::vector<std::string>{"C:\\", "D:\\", "F:\\", "G:\\"}));
    const std::string written = drivetest::readFile(mapPath());
    EXPECT_EQ(written, original + "\nG=" + nas.string() + "\n") << "the map keeps every line it had";
    EXPECT_EQ(service.driveType("D:"), drives::DriveCdRom);

    // The same folder, however it is written, and a mapped drive's folder keep their letters.
    EXPECT_EQ(service.mapFolder(root() / "mnt" / "." / "nas share" / ""), "G:");
    fs::create_directory_symlink(nas, root() / "link");
    EXPECT_EQ(service.mapFolder(root() / "link"), "G:");
    EXPECT_EQ(service.mapFolder(root() / "d"), "D:");
    EXPECT_EQ(drivetest::readFile(mapPath()), written);

    // The next start reads the letter from the map.
    MappedDriveService next(mapPath().string());
    EXPECT_EQ(next.nativePath("G:"), nas);
}

TEST_F(DriveMapAddition, aLetterBelowTheHighestIsGivenOnlyWhenNoneIsLeftAbove)
{
    std::string text;
    for (char letter = 'C'; letter <= 'Z'; ++letter)
        if (letter != 'E')
            text += std::string(1, letter) + "=" + folder(std::string(1, letter)).string() + "\n";
    writeMap(text);
    MappedDriveService service(mapPath().string());
    EXPECT_EQ(service.mapFolder(folder("one")), "E:");
    debug::ScopedCapture debug;
    EXPECT_EQ(service.mapFolder(folder("two")), std::nullopt) << "every letter is given";
    ASSERT_EQ(debug.lines().size(), 1u);
    EXPECT_NE(debug.lines()[0].find("every letter is given"), std::string::npos) << debug.lines()[0];
}

TEST_F(DriveMapAddition, aFolderThatCannotHaveALetterGetsNoneAndTheMapStaysAsItIs)
{
    const std::string original = writeThreeDrives();
    drivetest::writeFile(root() / "afile", "x");
    fs::create_directories(root() / "ends with blank ");
    MappedDriveService service(mapPath().string());
    debug::ScopedCapture debug;
    EXPECT_EQ(service.mapFolder(root() / "missing"), std::nullopt);
    EXPECT_EQ(service.mapFolder(root() / "afile"), std::nullopt);
    EXPECT_EQ(service.mapFolder(root() / "ends with blank "), std::nullopt);
    EXPECT_EQ(debug.lines().size(), 3u);
    EXPECT_EQ(drivetest::readFile(mapPath()), original);
    EXPECT_EQ(service.logicalDrives().size(), 3u);

    // A map that cannot be read is never replaced.
    fs::remove(mapPath());
    fs::create_directories(mapPath());
    EXPECT_EQ(service.mapFolder(folder("g")), std::nullopt);
    EXPECT_TRUE(fs::is_directory(mapPath()));
}

TEST_F(DriveMapAddition, aFolderOfAKindThatIsNoDriveForLogsIsTypedAsAFixedDisk)
{
    struct stat st {};
    if (::stat("/dev/shm", &st) != 0 || drives::mounts::driveTypeOfFolder("/dev/shm") != drives::DriveRamDisk)
        GTEST_SKIP() << "no RAM disk at /dev/shm here";
    writeThreeDrives();
    MappedDriveService service(mapPath().string());
    EXPECT_EQ(service.mapFolder("/dev/shm"), "G:");
    EXPECT_EQ(service.driveType("G:"), drives::DriveFixed) << "the operator chose it for logs";
    EXPECT_NE(drivetest::readFile(mapPath()).find("\nG=/dev/shm\nG.Type=3\n"), std::string::npos);
}

} // namespace
