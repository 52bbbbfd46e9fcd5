// The file services on drive paths, on real folders of a mapped drive.

#include "platform/drives/DriveService.h"
#include "platform/drives/MappedDriveService.h"
#include "platform/drives/tests/DriveTestHome.h"
#include "tests/support/UmaskScope.h"

#include <algorithm>
#include <set>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using drivetest::readFile;
using drivetest::writeFile;

// Drives a drive service through listing, renaming, deleting, existence, footprint and folder
// creation, then looks at the real folders beneath to see what happened. SetUp maps C: to a folder
// that exists and D: to one that is never made, while Q: stays unmapped, so a test can tell a live
// drive, a missing one and an unknown letter apart. Tests put files in place directly through
// logs_, call drives() with a path such as C:\Veldoran Log Data, and compare the answer with the
// disk. The map must be written before the service is built from it.
class FileServices : public drivetest::PrivateHome {
protected:
    void SetUp() override
    {
        // The base comes first because folder(), root() and writeMap() below depend on what it
        // sets up.
        PrivateHome::SetUp();
        c_ = folder("c");
        logs_ = c_ / "Veldoran Log Data";
        fs::create_directories(logs_);
        service_.emplace(writeMap("C=" + c_.string() + "\nD=" + (root() / "unplugged").string() + "\n"));
    }
    drives::DriveService& drives() { return *service_; }

    fs::path c_, logs_;

private:
    // Optional because the service needs the map path, which is known only once SetUp has written
    // the map; drives() may be called only after that.
    std::optional<drives::MappedDriveService> service_;
};

// Listing order is not part of what is tested, so names are compared as sets. A set also swallows
// duplicates, so a test that cares about them must check the size as well.
std::set<std::string> asSet(const std::vector<std::string>& names) { return {names.begin(), names.end()}; }

TEST_F(FileServices, listsOrdinaryFilesWithTheSuffixOnly)
{
    const std::string recording = "960612143005 .wav";            // 17 characters: being recorded
    const std::string finished = "960612143005  - 150000.wav";    // 26 characters
    // With the suffix these names have 24 and 25 characters. Next to the 17 and 26 above and the
    // short names below, they show that the length of a name does not decide whether it is listed.
    const std::string of24 = std::string(20, '1') + ".wav";
    const std::string of25 = std::string(21, '2') + ".wav";
    // No valid UTF-8 starts with these bytes; the name must still come back byte for byte.
    const std::string notUtf8 = "\xff\xfe\x80 log.wav";
    const std::vector<std::string> listed = {recording, finished, of24, of25, notUtf8, "a.wav", "notes.wav",
                                             "UPPER.WAV", "Mixed.Wav", ".wav"};
    for (const std::string& name : listed)
        writeFile(logs_ / name, "RIFF");
    // None of these ends in ".wav": one lacks the dot, one has the suffix in the middle, one is
    // cut short.
    for (const std::string name : {"other.txt", "wav", "x.wav.part", "x.wa"})
        writeFile(logs_ / name, "x");
    // From here on the names do end in the suffix, but the entries are a folder, a link to a file,
    // a dangling link and a FIFO. The link to a.wav shows that links are not followed to the file
    // behind them.
    fs::create_directories(logs_ / "folder.wav");
    fs::create_symlink(logs_ / "a.wav", logs_ / "link.wav");
    fs::create_symlink(logs_ / "gone.wav", logs_ / "broken.wav");
    ASSERT_EQ(::mkfifo((logs_ / "pipe.wav").c_str(), 0600), 0);

    const std::set<std::string> expected(listed.begin(), listed.end());
    EXPECT_EQ(asSet(drives().listFiles("C:\\Veldoran Log Data", ".wav")), expected);
    EXPECT_EQ(asSet(drives().listFiles("c:/Veldoran Log Data/", ".WAV")), expected);
    // The set comparisons above would hide a name reported twice; the count of the raw list does
    // not.
    EXPECT_EQ(drives().listFiles("C:\\Veldoran Log Data", ".wav").size(), listed.size()) << "each name once";
}

TEST_F(FileServices, listingStopsAtTheLimit)
{
    for (int i = 0; i < 10; ++i)
        writeFile(logs_ / ("log" + std::to_string(i) + ".wav"), "x");
    fs::create_directories(logs_ / "dir.wav");
    const std::set<std::string> all = asSet(drives().listFiles("C:\\Veldoran Log Data", ".wav"));
    ASSERT_EQ(all.size(), 10u);
    // A limit of 0 means no names, not "no limit", and 11 gives the ten that exist. The folder
    // dir.wav must not use up a place in the count.
    const struct {
        std::size_t limit, expected;
    } cases[] = {{0, 0}, {1, 1}, {3, 3}, {10, 10}, {11, 10}};
    for (const auto& c : cases) {
        const auto names = drives().listFiles("C:\\Veldoran Log Data", ".wav", c.limit);
        EXPECT_EQ(names.size(), c.expected) << "limit " << c.limit;
        // Which names a limited listing picks is left open; they only have to come from the full
        // list.
        for (const std::string& name : names)
            EXPECT_TRUE(all.count(name)) << name;
    }
    EXPECT_EQ(drives().listFiles("C:\\Veldoran Log Data", "").size(), 10u) << "an empty suffix takes every file";
}

TEST_F(FileServices, folderThatIsNotThereListsNothing)
{
    writeFile(c_ / "file.wav", "x");
    // In order: a missing folder, a file used as a folder, a drive whose folder is missing, an
    // unmapped letter, and a step above the drive's root. All give an empty list.
    for (const std::string folder : {"C:\\No Such Folder", "C:\\file.wav", "D:\\Veldoran Log Data", "Q:\\", "C:\\.."})
        EXPECT_TRUE(drives().listFiles(folder, ".wav").empty()) << folder;
}

TEST_F(FileServices, renameNeverReplacesAFile)
{
    // The two files hold different text, so a replacement in either direction would show in the
    // contents.
    writeFile(logs_ / "960612143005 .wav", "new log");
    writeFile(logs_ / "960612143005  - 150000.wav", "older log");
    EXPECT_FALSE(drives().renameFile("C:\\Veldoran Log Data\\960612143005 .wav",
                                     "C:\\Veldoran Log Data\\960612143005  - 150000.wav"));
    EXPECT_EQ(readFile(logs_ / "960612143005 .wav"), "new log");
    EXPECT_EQ(readFile(logs_ / "960612143005  - 150000.wav"), "older log");

    fs::create_directories(logs_ / "taken");
    EXPECT_FALSE(drives().renameFile("C:\\Veldoran Log Data\\960612143005 .wav", "C:\\Veldoran Log Data\\taken"));
    // The POSIX rename call reports success when both names are the same file; here the target
    // exists, so the answer must be false.
    EXPECT_FALSE(drives().renameFile("C:\\Veldoran Log Data\\960612143005 .wav",
                                     "C:\\Veldoran Log Data\\960612143005 .wav"));

    EXPECT_TRUE(drives().renameFile("C:\\Veldoran Log Data\\960612143005 .wav",
                                    "c:/Veldoran Log Data/960612143005  - 150500.wav"));
    EXPECT_FALSE(fs::exists(logs_ / "960612143005 .wav"));
    EXPECT_EQ(readFile(logs_ / "960612143005  - 150500.wav"), "new log");
}

TEST_F(FileServices, renameThatCannotHappenChangesNothing)
{
    writeFile(logs_ / "a.wav", "a");
    // Each case fails for its own reason: no source, no target folder, a target drive without its
    // folder, a ".." step, and an unmapped letter. The source is read again after each one.
    const struct {
        const char* from;
        const char* to;
    } cases[] = {
        {"C:\\Veldoran Log Data\\missing.wav", "C:\\Veldoran Log Data\\b.wav"},
        {"C:\\Veldoran Log Data\\a.wav", "C:\\No Such Folder\\b.wav"},
        {"C:\\Veldoran Log Data\\a.wav", "D:\\b.wav"},
        {"C:\\Veldoran Log Data\\a.wav", "C:\\..\\b.wav"},
        {"C:\\Veldoran Log Data\\a.wav", "Q:\\b.wav"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(drives().renameFile(c.from, c.to)) << c.from << " -> " << c.to;
        EXPECT_EQ(readFile(logs_ / "a.wav"), "a");
    }
}

TEST_F(FileServices, deleteRemovesOrdinaryFilesOnly)
{
    writeFile(logs_ / "a.wav", "a");
    fs::create_directories(logs_ / "folder.wav");
    fs::create_symlink(logs_ / "a.wav", logs_ / "link.wav");
    EXPECT_FALSE(drives().deleteFile("C:\\Veldoran Log Data\\folder.wav"));
    EXPECT_FALSE(drives().deleteFile("C:\\Veldoran Log Data\\link.wav"));
    EXPECT_FALSE(drives().deleteFile("C:\\Veldoran Log Data\\missing.wav"));
    // This path would resolve to the existing a.wav, yet it is refused for its ".." step. The
    // successful delete below proves that the file was still there.
    EXPECT_FALSE(drives().deleteFile("C:\\Veldoran Log Data\\..\\Veldoran Log Data\\a.wav"));
    EXPECT_TRUE(fs::is_directory(logs_ / "folder.wav"));
    EXPECT_TRUE(fs::is_symlink(logs_ / "link.wav"));
    EXPECT_TRUE(drives().deleteFile("c:/Veldoran Log Data/a.wav"));
    EXPECT_FALSE(fs::exists(logs_ / "a.wav"));
    EXPECT_FALSE(drives().deleteFile("C:\\Veldoran Log Data\\a.wav")) << "a second delete finds nothing";
}

TEST_F(FileServices, fileExistsForOrdinaryFilesOnly)
{
    writeFile(logs_ / "a.wav", "a");
    fs::create_symlink(logs_ / "a.wav", logs_ / "link.wav");
    // A doubled slash and a lower-case drive letter are accepted, but A.WAV is not a.wav: file
    // names keep their case here, unlike the suffix of a listing.
    const struct {
        const char* path;
        bool exists;
    } cases[] = {
        {"C:\\Veldoran Log Data\\a.wav", true},    {"c:/Veldoran Log Data//a.wav", true},
        {"C:\\Veldoran Log Data\\A.WAV", false},   {"C:\\Veldoran Log Data", false},
        {"C:\\Veldoran Log Data\\link.wav", false}, {"C:\\Veldoran Log Data\\b.wav", false},
        {"D:\\Veldoran Log Data\\a.wav", false},   {"C:\\x\\..\\Veldoran Log Data\\a.wav", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(drives().fileExists(c.path), c.exists) << c.path;
}

TEST_F(FileServices, aFootprintGivesTheVolumeAndTheSpaceADeletionFrees)
{
    // Bytes that no file system compresses.
    std::string noise(100'000, '\0');
    std::uint32_t x = 2463534242u;
    for (char& c : noise) {
        // A xorshift generator: a state of zero would stay zero, so the start must be nonzero. The
        // fixed start gives the same bytes on each run.
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x);
    }
    writeFile(logs_ / "a.wav", noise);
    writeFile(logs_ / "linked.wav", noise);
    // The data now has two names, so deleting one of them frees nothing.
    fs::create_hard_link(logs_ / "linked.wav", logs_ / "second name.wav");

    const auto drive = drives().footprint("C:");
    const auto file = drives().footprint("C:\\Veldoran Log Data\\a.wav");
    ASSERT_TRUE(drive && file);
    struct stat st {};
    ASSERT_EQ(::stat(c_.c_str(), &st), 0);
    EXPECT_EQ(drive->volume, static_cast<std::uint64_t>(st.st_dev));
    EXPECT_EQ(file->volume, drive->volume);
    EXPECT_EQ(drive->bytes, 0u) << "a folder is no space that a deletion frees";
    EXPECT_GE(file->bytes, 100'000u) << "its blocks, which hold at least its bytes";
    // Whole blocks may exceed the contents; up to 64 KiB of rounding is allowed, so the figure
    // must stay below 165,536.
    EXPECT_LT(file->bytes, 100'000u + 64 * 1024);
    const auto linked = drives().footprint("C:\\Veldoran Log Data\\linked.wav");
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->bytes, 0u) << "its other name keeps the data";
    // A path with nothing behind it gives no footprint at all, which differs from a footprint of 0
    // bytes.
    EXPECT_FALSE(drives().footprint("C:\\Veldoran Log Data\\gone.wav"));
    EXPECT_FALSE(drives().footprint("D:\\Veldoran Log Data"));
    EXPECT_FALSE(drives().footprint("C:\\..\\outside"));
}

TEST_F(FileServices, createFolderMakesFoldersOnlyOnADriveThatIsThere)
{
    EXPECT_TRUE(drives().createFolder("C:\\Veldoran Log Data")) << "an existing folder is fine";
    EXPECT_TRUE(drives().createFolder("C:\\a\\b\\c"));
    EXPECT_TRUE(fs::is_directory(c_ / "a" / "b" / "c"));

    writeFile(c_ / "file", "x");
    EXPECT_FALSE(drives().createFolder("C:\\file"));
    // A file in the middle of the path blocks the folders below it just as a file at its end does.
    EXPECT_FALSE(drives().createFolder("C:\\file\\sub"));
    EXPECT_FALSE(drives().createFolder("C:\\..\\outside"));
    EXPECT_FALSE(fs::exists(root() / "outside"));
    EXPECT_FALSE(drives().createFolder("D:\\Veldoran Log Data"));
    EXPECT_FALSE(fs::exists(root() / "unplugged")) << "the folder of a missing drive is never made up";
    EXPECT_FALSE(drives().createFolder("Q:\\Veldoran Log Data"));
}

TEST_F(FileServices, theFoldersCreateFolderMakesAre0750WhateverTheUmask)
{
    // mkdir clears the bits of the umask: 0750 under 077 would end as 0700. Umask 0 shows the
    // opposite error, a mode that was asked for too wide.
    const struct {
        const char* name;
        mode_t umask;
    } cases[] = {{"umask 0", 0}, {"umask 022", 022}, {"umask 077", 077}};
    for (const auto& c : cases) {
        const fs::path top = c_ / c.name;
        {
            testsupport::UmaskScope mask(c.umask);
            ASSERT_TRUE(drives().createFolder("C:\\" + std::string(c.name) + "\\on the way\\Veldoran Log Data"));
        }
        // The folders made on the way must have the mode too, not just the last one.
        for (const fs::path& made : {top, top / "on the way", top / "on the way" / "Veldoran Log Data"})
            EXPECT_EQ(testsupport::permissionsOf(made.c_str()), 0750) << c.name << ": " << made;
    }
}

TEST_F(FileServices, aFolderThatIsThereKeepsItsModeAndOnlyTheFoldersMadeGetTheirs)
{
    // chmod ignores the umask, so the folder starts at exactly 0755, a mode that createFolder
    // would not give by itself.
    ASSERT_EQ(::chmod(logs_.c_str(), 0755), 0);
    testsupport::UmaskScope mask(0);
    EXPECT_TRUE(drives().createFolder("C:\\Veldoran Log Data"));
    EXPECT_TRUE(drives().createFolder("C:\\Veldoran Log Data\\inner"));
    EXPECT_EQ(testsupport::permissionsOf(logs_.c_str()), 0755);
    EXPECT_EQ(testsupport::permissionsOf((logs_ / "inner").c_str()), 0750);
}

} // namespace
