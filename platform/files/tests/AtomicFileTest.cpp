// Replacing a file: the contents and mode it ends with, and what a failure at
// each step leaves (the old file, and no temporary).

#include "platform/files/AtomicFile.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using files::replaceFile;
using testsupport::readFile;
using testsupport::writeFile;

// Sorted because directory order is unspecified, so callers can compare with a fixed list. Names
// starting with a dot are included, so a hidden leftover would show as well. A folder that cannot
// be opened gives an empty list instead of an exception.
std::vector<std::string> entriesOf(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Keeps the set-id and sticky bits along with the permissions. stat follows links, so for a link
// this is the mode of its target.
mode_t modeOf(const fs::path& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Sets the umask for one test and puts the previous one back.
class UmaskScope {
public:
    // umask can only be read by setting it, so the constructor does both at once. The mask belongs
    // to the whole process and would otherwise carry over into later tests.
    explicit UmaskScope(mode_t mask) : previous_(::umask(mask)) {}
    ~UmaskScope() { ::umask(previous_); }

private:
    mode_t previous_;
};

// A file made once (an access token): whole with its mode, and what is
// already at the name (a file, a link) is left as it is, with no temporary.
TEST(CreateFile, makesTheFileOnceAndLeavesWhatIsThereAsItIs)
{
    const UmaskScope umask(022);
    const testsupport::TempFolder folder("create");
    const std::string path = folder / "token";
    ASSERT_TRUE(files::createFile(path, "first\n", 0600).ok());
    EXPECT_EQ(readFile(path), "first\n");
    EXPECT_EQ(modeOf(path), 0600u);

    const files::ReplaceResult again = files::createFile(path, "second\n", 0600);
    EXPECT_EQ(again.error, EEXIST) << again.describe();
    EXPECT_EQ(readFile(path), "first\n");
    // The link's target does not exist, so a check that followed the link would find nothing
    // there; EEXIST shows that the name itself counts as taken.
    fs::create_symlink(folder / "nowhere", folder / "link");
    EXPECT_EQ(files::createFile(folder / "link", "third\n", 0600).error, EEXIST);
    EXPECT_TRUE(fs::is_symlink(folder / "link"));
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(entriesOf(folder.path()), (std::vector<std::string>{"link", "token"}));
}

TEST(MakeFolders, makesTheMissingFoldersWithTheirModeAndNamesTheOneThatCannotBe)
{
    const UmaskScope umask(022);
    const testsupport::TempFolder folder("folders");
    EXPECT_EQ(files::makeFolders(folder / "a/b/c", 0700), 0);
    EXPECT_EQ(modeOf(folder / "a/b"), 0700u);
    EXPECT_EQ(modeOf(folder / "a/b/c"), 0700u);
    // Asks for a different mode than the folder has, so that a chmod of an existing folder would
    // show.
    EXPECT_EQ(files::makeFolders(folder / "a/b/c", 0755), 0);
    EXPECT_EQ(modeOf(folder / "a/b/c"), 0700u) << "an existing folder is left as it is";

    writeFile(folder / "file", "");
    std::string failedAt;
    // The parent is a regular file, so nothing can be made below it. Only a nonzero result is
    // required, not a particular errno.
    EXPECT_NE(files::makeFolders(folder / "file/below", 0700, &failedAt), 0);
    EXPECT_EQ(failedAt, folder / "file/below");
}

TEST(ReplaceFile, newFileGetsTheNewFileModeLessTheUmask)
{
    const UmaskScope umask(022);
    const testsupport::TempFolder folder("replace");
    // With the mask 022, 0666 loses the write bits of group and others and becomes 0644; the other
    // modes have none of the masked bits and stay as asked.
    const struct {
        mode_t asked, got;
    } cases[] = {{0600, 0600}, {0644, 0644}, {0666, 0644}, {0640, 0640}};
    for (const auto& c : cases) {
        const std::string path = folder / "new.ini";
        const files::ReplaceResult result = replaceFile(path, "A=1\n", c.asked);
        ASSERT_TRUE(result.ok()) << result.describe();
        EXPECT_EQ(readFile(path), "A=1\n");
        EXPECT_EQ(modeOf(path), c.got) << std::oct << c.asked;
        EXPECT_EQ(entriesOf(folder.path()), std::vector<std::string>{"new.ini"});
        // Without this the next case would replace an existing file, which keeps its mode, and the
        // mode asked for would not be tested.
        fs::remove(path);
    }
}

TEST(ReplaceFile, replacedFileKeepsItsModeAndLeavesNoTemporary)
{
    const testsupport::TempFolder folder("replace");
    const std::string path = folder / "kept.ini";
    // Longer than the replacement, so writing over it in place without truncating would leave a
    // tail of old text.
    writeFile(path, "old contents that are longer than the new ones\n");
    // Under a umask of 022 the 0666 passed below would give 0644, which is none of these, so a
    // match shows that the mode came from the old file.
    for (const mode_t mode : {0604, 0600, 0755}) {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        const files::ReplaceResult result = replaceFile(path, "new\n", 0666);
        ASSERT_TRUE(result.ok()) << result.describe();
        EXPECT_EQ(readFile(path), "new\n");
        EXPECT_EQ(modeOf(path), mode) << std::oct << mode;
        EXPECT_EQ(entriesOf(folder.path()), std::vector<std::string>{"kept.ini"});
    }
}

TEST(ReplaceFile, failedWriteKeepsTheOldContentsAndLeavesNoTemporary)
{
    const testsupport::TempFolder folder("replace");
    const std::string path = folder / "full.ini";
    writeFile(path, "old\n");
    // A file size limit makes the write fail part way, as a full disk would.
    rlimit previous {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // By default SIGXFSZ ends the process when a write goes past the limit. Ignored, it lets the
    // write fail with EFBIG, so this must come before the limit is lowered.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // Only the soft limit is lowered; with the hard limit unchanged, the process may raise it
    // again without privileges. 16 of the 4096 bytes fit, and the write that would go on from
    // there fails.
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const files::ReplaceResult result = replaceFile(path, std::string(4096, 'x'), 0666);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    // The checks wait until the limit and the handler are back, as the limit would also apply to a
    // log file that the test output goes to.
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error, EFBIG);
    // rfind with position 0 matches only at the start, so this tests a prefix and leaves the part
    // of the temporary's name after ".tmp." open.
    EXPECT_EQ(result.step.rfind("writing " + path + ".tmp.", 0), 0u) << result.step;
    EXPECT_EQ(result.describe(), result.step + ": " + std::strerror(EFBIG));
    EXPECT_EQ(readFile(path), "old\n");
    EXPECT_EQ(entriesOf(folder.path()), std::vector<std::string>{"full.ini"});
}

TEST(ReplaceFile, placeThatCannotBeWrittenGivesAnErrorAndChangesNothing)
{
    const testsupport::TempFolder folder("replace");
    writeFile(folder / "file", "a file where a folder should be");
    // The entry inside gives the last case something to lose: the check at the end shows that the
    // folder kept its contents.
    fs::create_directories(folder.path() / "folder" / "inside");
    // The first three cases fail before a temporary exists. In the last one the temporary can be
    // created and written beside the target, and only the rename over a folder fails, so it also
    // tests that the temporary is removed.
    const struct {
        const char* what;
        std::string path;
        const char* step; // how the failed step starts
    } cases[] = {
        {"a folder that does not exist", folder / "missing/settings.ini", "creating "},
        {"a file in place of the folder", folder / "file/settings.ini", "creating "},
        {"a folder of the kernel's, where no one creates files", "/sys/veldoran-settings.ini", "creating "},
        {"a folder in place of the file", folder / "folder", "replacing the file"},
    };
    for (const auto& c : cases) {
        const files::ReplaceResult result = replaceFile(c.path, "A=1\n", 0666);
        EXPECT_FALSE(result.ok()) << c.what;
        EXPECT_NE(result.error, 0) << c.what;
        EXPECT_EQ(result.step.rfind(c.step, 0), 0u) << c.what << ": " << result.step;
        EXPECT_NE(result.describe().find(std::strerror(result.error)), std::string::npos) << c.what;
    }
    // Neither a temporary nor the folder "missing" may have appeared: a replacement does not
    // create the folders above its target.
    EXPECT_EQ(entriesOf(folder.path()), (std::vector<std::string>{"file", "folder"}));
    EXPECT_EQ(readFile(folder / "file"), "a file where a folder should be");
    EXPECT_EQ(entriesOf(folder.path() / "folder"), std::vector<std::string>{"inside"});
}

} // namespace
