// Letters added to a drive map that exists: a folder the operator chooses,
// and the volumes mounted since the map was written. Every line of the map
// stays, and a letter once given keeps its folder.

#include "platform/debug/DebugOutput.h"
#include "platform/drives/DriveService.h"
#include "platform/drives/MappedDriveService.h"
#include "platform/drives/MountTable.h"
#include "platform/drives/tests/DriveTestHome.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

namespace fs = std::filesystem;
using drives::MappedDriveService;

class DriveMapAddition : public drivetest::PrivateHome {
protected:
    // C: D: and F: mapped, E: free below the highest letter.
    std::string writeThreeDrives()
    {
        // The text has no line feed at its end, so a test can see whether an added entry starts on
        // a line of its own. The remark and the D.Type line are there to show that lines other
        // than drives survive.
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
    // F is the highest letter, so G is given although E is free.
    EXPECT_EQ(service.mapFolder(nas), "G:");
    EXPECT_EQ(service.nativePath("G:\\Veldoran Log Data"), nas / "Veldoran Log Data");
    EXPECT_EQ(service.logicalDrives(), (std::vector<std::string>{"C:\\", "D:\\", "F:\\", "G:\\"}));
    const std::string written = drivetest::readFile(mapPath());
    // The line feed before "G=" closes the last line of the original, which had none.
    EXPECT_EQ(written, original + "\nG=" + nas.string() + "\n") << "the map keeps every line it had";
    EXPECT_EQ(service.driveType("D:"), drives::DriveCdRom);

    // The same folder, however it is written, and a mapped drive's folder keep their letters.
    EXPECT_EQ(service.mapFolder(root() / "mnt" / "." / "nas share" / ""), "G:");
    fs::create_directory_symlink(nas, root() / "link");
    EXPECT_EQ(service.mapFolder(root() / "link"), "G:");
    EXPECT_EQ(service.mapFolder(root() / "d"), "D:");
    // None of the three repeated requests may have written to the map.
    EXPECT_EQ(drivetest::readFile(mapPath()), written);

    // The next start reads the letter from the map.
    MappedDriveService next(mapPath().string());
    // A second service on the same file shows that the letter was saved and not just held in
    // memory.
    EXPECT_EQ(next.nativePath("G:"), nas);
}

TEST_F(DriveMapAddition, aLetterBelowTheHighestIsGivenOnlyWhenNoneIsLeftAbove)
{
    // Maps C to Z except E, 23 letters. With Z taken nothing is left above, so the search has to
    // turn back to the gap.
    std::string text;
    for (char letter = 'C'; letter <= 'Z'; ++letter)
        if (letter != 'E')
            text += std::string(1, letter) + "=" + folder(std::string(1, letter)).string() + "\n";
    writeMap(text);
    MappedDriveService service(mapPath().string());
    EXPECT_EQ(service.mapFolder(folder("one")), "E:");
    // The capture starts after the successful call, so the single line expected belongs to the
    // refused one. A and B are unmapped too, yet they are not handed out.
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
    // One reason for each of the three refusals.
    EXPECT_EQ(debug.lines().size(), 3u);
    EXPECT_EQ(drivetest::readFile(mapPath()), original);
    EXPECT_EQ(service.logicalDrives().size(), 3u);

    // A map that cannot be read is never replaced.
    fs::remove(mapPath());
    // A folder in the map's place cannot be read as a file. The service must then give no letter,
    // rather than save a new map holding only the drives it remembers.
    fs::create_directories(mapPath());
    EXPECT_EQ(service.mapFolder(folder("g")), std::nullopt);
    EXPECT_TRUE(fs::is_directory(mapPath()));
}

TEST_F(DriveMapAddition, aFolderOfAKindThatIsNoDriveForLogsIsTypedAsAFixedDisk)
{
    // The test needs a real RAM disk, and not every machine or container has one at this path.
    struct stat st {};
    if (::stat("/dev/shm", &st) != 0 || drives::mounts::driveTypeOfFolder("/dev/shm") != drives::DriveRamDisk)
        GTEST_SKIP() << "no RAM disk at /dev/shm here";
    writeThreeDrives();
    MappedDriveService service(mapPath().string());
    EXPECT_EQ(service.mapFolder("/dev/shm"), "G:");
    EXPECT_EQ(service.driveType("G:"), drives::DriveFixed) << "the operator chose it for logs";
    // The type line must follow its drive line directly, and the leading line feed shows that the
    // entry starts a line.
    EXPECT_NE(drivetest::readFile(mapPath()).find("\nG=/dev/shm\nG.Type=3\n"), std::string::npos);
}

class NewVolumes : public DriveMapAddition {
protected:
    void SetUp() override
    {
        DriveMapAddition::SetUp();
        // These are the trees that mayHoldLogs refuses. With the temporary folder inside one, no
        // test volume would get a letter and the test would fail because of where it ran. Skipping
        // in SetUp keeps the test body from running.
        for (const char* tree : {"/proc", "/sys", "/dev", "/run", "/boot", "/efi", "/snap"})
            if (drives::mounts::isWithin(root(), tree))
                GTEST_SKIP() << "the temporary folder " << root() << " is in a tree that never gets letters";
    }
};

TEST_F(NewVolumes, volumesMountedSinceTheMapWasWrittenGetTheNextLettersOnePerVolume)
{
    // The mount points have to be real folders under the test root, because mayHoldLogs calls stat
    // on each of them. Only the devices and file system types in the table are made up.
    const auto at = [&](const std::string& name) { return folder("m/" + name).string(); };
    writeMap("C=" + home().string() + "\nD=" + at("a") + "\n");
    const std::string before = drivetest::readFile(mapPath());
    struct stat st {};
    ASSERT_EQ(::stat(home().c_str(), &st), 0);
    // The real device number of the home folder makes row 6 a second mount of the volume that C:
    // is on.
    const std::string homeDevice = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    const std::string table = "1 0 8:1 / " + at("a") + " rw - ext4 /dev/sda1 rw\n"         // mapped as D:
                              "2 0 8:2 / " + at("b") + " rw - ext4 /dev/sda2 rw\n"         // new
                              "3 0 8:2 /sub " + at("b2") + " rw - ext4 /dev/sda2 rw\n"     // the same volume again
                              "4 0 0:40 / " + at("c") + " rw - nfs4 srv:/logs rw\n"         // a new network share
                              "5 0 0:41 / " + at("d") + " rw - tmpfs tmpfs rw\n"            // never a drive
                              "6 0 " + homeDevice + " / " + at("e") + " rw - ext4 /dev/x rw\n" // the volume of C:
                              "7 0 8:3 / " + at("f") + " ro - ext4 /dev/sda3 ro\n";          // read-only
    const fs::path sys = root() / "sys";
    fs::create_directories(sys);

    MappedDriveService service(mapPath().string());
    // b sorts before b2 and claims 8:2, so b2 gets nothing. c has major 0 but passes as a network
    // share. The letters follow D, the highest one mapped.
    EXPECT_EQ(service.mapNewVolumes(drives::mounts::parseMountInfo(table), sys),
              (std::vector<std::string>{"E:", "F:"}));
    EXPECT_EQ(service.nativePath("C:"), home()) << "nothing mapped changes";
    EXPECT_EQ(service.nativePath("D:"), fs::path(at("a")));
    EXPECT_EQ(service.nativePath("E:"), fs::path(at("b")));
    EXPECT_EQ(service.nativePath("F:"), fs::path(at("c")));
    const std::string written = drivetest::readFile(mapPath());
    // This map already ended with a line feed, so no blank line may appear before "E=".
    EXPECT_EQ(written, before + "E=" + at("b") + "\nF=" + at("c") + "\n");

    // The next start finds nothing new.
    MappedDriveService next(mapPath().string());
    // The same table gives nothing now, since the volumes of b and c hold mapped folders. The map
    // must not be rewritten either.
    EXPECT_TRUE(next.mapNewVolumes(drives::mounts::parseMountInfo(table), sys).empty());
    EXPECT_EQ(drivetest::readFile(mapPath()), written);
    EXPECT_EQ(next.logicalDrives().size(), 4u);
}

} // namespace
