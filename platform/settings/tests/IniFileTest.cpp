// The settings file itself: where it lives, how it is saved, and what happens
// to a file that an operator or another program wrote.

#include "platform/debug/DebugOutput.h"
#include "platform/settings/IniSettingsStore.h"
#include "platform/settings/SettingsStore.h"
#include "tests/support/PrivateHome.h"

#include <atomic>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using settings::IniSettingsStore;
using settings::KeyValues;
using testsupport::readFile;
using testsupport::writeFile;

// Checks the file-backed store by comparing the bytes on disk with exact expected text, inside a
// private home folder. path() gives the store and the test helpers the same location,
// writeSettings plants content there, and folderEntries shows whatever lies beside the file
// afterwards. Tests either let the store create the file or plant one first, then look at what a
// read, a change or a refused change leaves behind. Several alter the file under a live store, so
// they hold only if the store looks at the disk again on later calls.
class IniFile : public testsupport::PrivateHome {
protected:
    std::string path() const { return (configHome() / "Veldoran" / "Veldoran.ini").string(); }
    // The folder is made first because a store creates it only when it saves, so it may still be
    // missing here.
    void writeSettings(const std::string& bytes) const
    {
        fs::create_directories(fs::path(path()).parent_path());
        writeFile(path(), bytes);
    }
    // The iterator throws if the folder does not exist, and its order is unspecified; callers
    // compare against a single name, so order does not matter.
    std::vector<std::string> folderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(fs::path(path()).parent_path()))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST_F(IniFile, defaultPathFollowsTheConfigHome)
{
    struct Case {
        const char* xdg; // nullptr: unset
        std::string expected;
    };
    // The local variable hides the member function of the same name, hence the explicit this.
    const std::string home = this->home().string();
    // Only an absolute value is followed. Unset, empty and relative values end in the same place,
    // .config under the home folder.
    const Case cases[] = {
        {"/srv/config", "/srv/config/Veldoran/Veldoran.ini"},
        {nullptr, home + "/.config/Veldoran/Veldoran.ini"},
        {"", home + "/.config/Veldoran/Veldoran.ini"},
        {"relative/config", home + "/.config/Veldoran/Veldoran.ini"},
    };
    for (const Case& c : cases) {
        // The last argument 1 overwrites the value left by the previous case.
        c.xdg ? ::setenv("XDG_CONFIG_HOME", c.xdg, 1) : ::unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(IniSettingsStore::defaultPath("Veldoran"), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST_F(IniFile, firstChangeCreatesTheFolderAndAReadableFile)
{
    IniSettingsStore store(path());
    // Constructing a store touches nothing on disk; the folder appears with the first save.
    EXPECT_FALSE(fs::exists(configHome()));
    store.saveSetting("Limits", "Reserve", "25");
    store.saveSetting("Limits", "MaxTime", "30");
    store.saveSetting("Audio", "Click", "1");
    // Three separate saves give one file: MaxTime joins the section that Reserve opened, and a
    // blank line parts it from the next section.
    EXPECT_EQ(readFile(path()), "[Limits]\nReserve=25\nMaxTime=30\n\n[Audio]\nClick=1\n");
}

TEST_F(IniFile, savedFileHoldsOnlyPrintableLines)
{
    // Whatever the values hold, the file stays one entry per line, valid for a text editor.
    IniSettingsStore store(path());
    // The explicit length of 5 keeps the bytes after the NUL, where a plain literal would end.
    store.saveSetting("S\n", "k\r", std::string("v\0\x01\xff\n", 5));
    const std::string text = readFile(path());
    // Line breaks get short escapes, other unprintable bytes two upper-case hex digits. Section
    // and key are escaped like the value, since a raw newline in either would split the line.
    EXPECT_EQ(text, "[S\\n]\nk\\r=v\\x00\\x01\\xFF\\n\n");
}

TEST_F(IniFile, saveReplacesTheFileByRenameAndLeavesNoTemporaryFile)
{
    IniSettingsStore store(path());
    store.saveSetting("Limits", "Reserve", "10");
    struct stat before {};
    ASSERT_EQ(::stat(path().c_str(), &before), 0);
    store.saveSetting("Limits", "Reserve", "20");
    struct stat after {};
    ASSERT_EQ(::stat(path().c_str(), &after), 0);
    // A replacement is written while the old file still exists, so the two cannot share an inode
    // number. Equal numbers would mean the old file was opened and overwritten.
    EXPECT_NE(before.st_ino, after.st_ino) << "the file was rewritten in place, not replaced";
    // Listing the folder catches a leftover temporary file whatever its name.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"Veldoran.ini"});
}

TEST_F(IniFile, readerNeverSeesAHalfWrittenFile)
{
    IniSettingsStore store(path());
    // Saved before the reader starts, so that its first read finds a complete file.
    store.saveSetting("S", "k", "start");
    std::atomic<bool> done = false;
    // Only the reader thread appends to this, and the main thread looks at it after the join, so
    // it needs no lock.
    std::vector<std::string> torn;
    std::thread reader([&] {
        // Every complete file is "[S]\nk=start\n" or "[S]\nk=v<digits>\n".
        const auto whole = [](const std::string& text) {
            const std::string head = "[S]\nk=";
            // The head is compared first: an empty read fails there, before back() could be called
            // on an empty string. A text cut inside the value fails on the missing newline.
            if (text.rfind(head, 0) != 0 || text.back() != '\n')
                return false;
            const std::string value = text.substr(head.size(), text.size() - head.size() - 1);
            return value == "start"
                   || (value.size() > 1 && value[0] == 'v'
                       && value.find_first_not_of("0123456789", 1) == std::string::npos);
        };
        while (!done) {
            const std::string text = readFile(path());
            if (!whole(text))
                torn.push_back(text);
        }
    });
    // The padding length goes up and down: 481 zeros at i = 13, then 18 at i = 14. Both growing
    // and shrinking files are therefore read while they are being saved.
    for (int i = 0; i < 150; ++i)
        store.saveSetting("S", "k", "v" + std::to_string(i) + std::string(i * 37 % 500, '0'));
    // Must come before the join, as the reader loops until it sees this.
    done = true;
    reader.join();
    // The message is evaluated only when the expectation fails, so front() is not reached on an
    // empty vector.
    EXPECT_TRUE(torn.empty()) << torn.size() << " partial reads, first: " << torn.front();
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"Veldoran.ini"});
}

TEST_F(IniFile, changeByAnotherWriterIsSeen)
{
    IniSettingsStore mine(path());
    IniSettingsStore other(path());
    mine.saveSetting("Limits", "Reserve", "10");
    // Neither store is told of the other's change; the value can only come from the file.
    EXPECT_EQ(other.getSetting("Limits", "Reserve"), "10");
    other.saveSetting("Limits", "Reserve", "20");
    EXPECT_EQ(mine.getSetting("Limits", "Reserve"), "20");
    // An editor that rewrites the file in place (same inode).
    writeFile(path(), "[Limits]\nReserve=300\n");
    EXPECT_EQ(mine.getSetting("Limits", "Reserve"), "300");
    // A save starts from what is on disk now. Writing back the 20 this store read earlier would
    // undo the edit.
    mine.saveSetting("Limits", "MaxTime", "5");
    EXPECT_EQ(readFile(path()), "[Limits]\nReserve=300\nMaxTime=5\n") << "the edit is kept, not overwritten";
}

TEST_F(IniFile, handEditedFileIsReadAndKeepsItsLayout)
{
    writeSettings("; Veldoran settings\r\n[Limits]\r\n  Reserve = 25  \r\n; keep me\r\n\r\n"
                  "[ Audio ] ; the ticks\r\nClick=1\r\nPath=C:\\Data\r\n[Limits]\r\nAutoDelete=0\r\n");
    IniSettingsStore store(path());
    EXPECT_EQ(store.getSetting("Limits", "Reserve"), "25");
    EXPECT_EQ(store.getSetting("Audio", "Path"), "C:\\Data") << "a backslash that escapes nothing stays";
    EXPECT_EQ(store.getAllSettings("Limits"), (KeyValues{{"Reserve", "25"}, {"AutoDelete", "0"}}))
        << "a section named twice reads as one";

    store.saveSetting("Limits", "MaxTime", "30");
    // The second Limits section is folded into the first: AutoDelete moves up behind the comment
    // and its header goes. The new key follows with the file's own CRLF ending, and the blank line
    // stays in front of the next section.
    EXPECT_EQ(readFile(path()), "; Veldoran settings\r\n[Limits]\r\n  Reserve = 25  \r\n; keep me\r\nAutoDelete=0\r\n"
                                "MaxTime=30\r\n\r\n[ Audio ] ; the ticks\r\nClick=1\r\nPath=C:\\Data\r\n");
}

TEST_F(IniFile, firstOfTwoEqualKeysCountsAndTheSecondSurvives)
{
    // Starts with a UTF-8 byte order mark and ends without a newline.
    writeSettings("\xEF\xBB\xBF[Triggers]\nTrigger1=1\nTrigger1=4\nTrigger2=2");
    IniSettingsStore store(path());
    EXPECT_EQ(store.getAllSettings("Triggers"), (KeyValues{{"Trigger1", "1"}, {"Trigger2", "2"}}));
    store.saveSetting("Triggers", "Trigger1", "3");
    // The change lands on the line that reads see, the first one. The mark is kept, and the last
    // line gains its newline.
    EXPECT_EQ(readFile(path()), "\xEF\xBB\xBF[Triggers]\nTrigger1=3\nTrigger1=4\nTrigger2=2\n");
}

// Files that are not settings files: read as empty, never written.
TEST_F(IniFile, unreadableFileReadsEmptyAndIsNeverOverwritten)
{
    std::string garbage;
    // The factor is odd, so each run of 256 steps yields each byte value once, NUL and control
    // bytes included.
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 7919) % 256);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"binary", garbage},
        {"line without equals sign", "[Limits]\nReserve=25\nthis line means nothing\n"},
        {"key before any section", "Reserve=25\n[Limits]\nMaxTime=30\n"},
        {"unclosed section", "[Limits\nReserve=25\n"},
        {"text after a section", "[Limits] Reserve=25\n"},
        {"control byte", "[Limits]\nReserve=2\x01" "5\n"},
        {"NUL byte", std::string("[Limits]\nReserve=2\0" "5\n", 19)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(c.bytes);
        debug::ScopedCapture debug;
        IniSettingsStore store(path());
        // Some cases do hold a well-formed Reserve=25, yet one bad line makes the whole file read
        // as empty rather than in part.
        EXPECT_EQ(store.getSetting("Limits", "Reserve"), "");
        EXPECT_TRUE(store.getAllSettings("Limits").empty());
        store.saveSetting("Limits", "Reserve", "10");
        store.deleteSection("Limits");
        store.saveSetting("Audio", "Click", "1");
        EXPECT_EQ(store.getSetting("Audio", "Click"), "") << "a refused change is not pretended";
        EXPECT_EQ(readFile(path()), c.bytes);
        // Several reads and three refused changes produce a single message.
        EXPECT_EQ(debug.lines(), std::vector<std::string>{"Settings file " + path()
                                                          + " cannot be read; it is left as it is and changes are "
                                                            "not saved\n"});
        EXPECT_EQ(folderEntries(), std::vector<std::string>{"Veldoran.ini"});
    }
}

TEST_F(IniFile, repairedFileIsWritableAgain)
{
    writeSettings("[Limits]\nnonsense\n");
    IniSettingsStore store(path());
    // Refused, because the file has a line without an equals sign.
    store.saveSetting("Limits", "Reserve", "10");
    writeSettings("[Limits]\nReserve=25\n; repaired\n");
    store.saveSetting("Limits", "MaxTime", "30");
    // The same store object recovers without being reopened. The earlier refused Reserve=10 is not
    // replayed over the repaired 25.
    EXPECT_EQ(readFile(path()), "[Limits]\nReserve=25\n; repaired\nMaxTime=30\n");
}

TEST_F(IniFile, oversizedFileIsNotReadAndNotTouched)
{
    // truncate needs an existing file to stretch.
    writeSettings("");
    ASSERT_EQ(::truncate(path().c_str(), 100LL * 1024 * 1024), 0); // sparse: costs no disk
    debug::ScopedCapture debug;
    IniSettingsStore store(path());
    EXPECT_EQ(store.getSetting("Limits", "Reserve"), "");
    store.saveSetting("Limits", "Reserve", "10");
    // An unchanged size shows that the save did not replace the file with a small new one.
    EXPECT_EQ(fs::file_size(path()), 100ULL * 1024 * 1024);
    EXPECT_EQ(debug.lines().size(), 1u);
}

TEST_F(IniFile, folderInPlaceOfTheFileIsLeftAlone)
{
    // Creates a directory that bears the settings file's own name.
    fs::create_directories(path());
    debug::ScopedCapture debug;
    IniSettingsStore store(path());
    store.saveSetting("Limits", "Reserve", "10");
    EXPECT_TRUE(fs::is_directory(path()));
    EXPECT_EQ(debug.lines().size(), 1u);
}

TEST_F(IniFile, largeFileKeepsItsOrder)
{
    std::string text = "[GoodDrives]\n";
    for (int i = 0; i < 100000; ++i)
        text += "Drive" + std::to_string(i) + "=C:\n";
    writeSettings(text);
    IniSettingsStore store(path());
    const KeyValues all = store.getAllSettings("GoodDrives");
    ASSERT_EQ(all.size(), 100000u);
    // Positions 9 and 10 tell creation order from name order, which would put Drive10 right after
    // Drive1.
    EXPECT_EQ(all[9].first, "Drive9");
    EXPECT_EQ(all[10].first, "Drive10");
    EXPECT_EQ(all.back().first, "Drive99999");
    store.saveSetting("GoodDrives", "Drive100000", "D:");
    EXPECT_EQ(readFile(path()), text + "Drive100000=D:\n");
}

TEST_F(IniFile, changeThatCannotBeSavedHoldsForTheRun)
{
    // A file where the settings folder should be: nothing can be saved.
    writeFile(configHome().string(), "not a folder");
    debug::ScopedCapture debug;
    IniSettingsStore store(IniSettingsStore::defaultPath("Veldoran"));
    store.saveSetting("Limits", "Reserve", "25");
    // Unlike a change to an unreadable file, which reads back empty, this one is held in memory:
    // there is no existing content that it could contradict.
    EXPECT_EQ(store.getSetting("Limits", "Reserve"), "25");
    // Stops the test here on a wrong count, since the next line indexes the first entry.
    ASSERT_EQ(debug.lines().size(), 1u);
    EXPECT_NE(debug.lines()[0].find("cannot be saved"), std::string::npos) << debug.lines()[0];
    EXPECT_EQ(readFile(configHome()), "not a folder");
}

TEST_F(IniFile, linkedFileStaysLinked)
{
    const fs::path real = root() / "dotfiles" / "Veldoran.ini";
    fs::create_directories(real.parent_path());
    writeFile(real, "[Limits]\nReserve=25\n");
    fs::create_directories(fs::path(path()).parent_path());
    fs::create_symlink(real, path());
    IniSettingsStore store(path());
    store.saveSetting("Limits", "MaxTime", "30");
    // Renaming a new file onto the link's path would leave a regular file here and the target
    // unchanged, so the save has to reach the linked file itself.
    EXPECT_TRUE(fs::is_symlink(path()));
    EXPECT_EQ(readFile(real), "[Limits]\nReserve=25\nMaxTime=30\n");
}

TEST_F(IniFile, aFifoInPlaceOfTheFileReadsAsUnreadableWithoutWaiting)
{
    fs::create_directories(fs::path(path()).parent_path());
    ASSERT_EQ(::mkfifo(path().c_str(), 0600), 0);
    debug::ScopedCapture debug;
    IniSettingsStore store(path());
    // A plain blocking open of a FIFO for reading waits for a writer. None exists here, so such an
    // open would hang the test.
    EXPECT_EQ(store.getSetting("Limits", "MaxTime"), "");
    store.saveSetting("Limits", "MaxTime", "5"); // refused: the FIFO is left alone
    struct stat st {};
    // Looks at the path without opening it, which could itself wait.
    ASSERT_EQ(::lstat(path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_FALSE(debug.lines().empty());
    EXPECT_NE(debug.lines().front().find("cannot be read"), std::string::npos) << debug.lines().front();
}

} // namespace
