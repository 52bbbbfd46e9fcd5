// Reading a kept file: an ordinary file whole; a FIFO, a folder or a device
// refused at once instead of waited on or read.

#include "platform/files/RegularFile.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(RegularFile, anOrdinaryFileIsReadWhole)
{
    testsupport::TempFolder folder("regular");
    const std::string path = folder / "a.ini";
    // The reader's buffer holds 65536 bytes, so this takes at least four reads and shows that the
    // pieces are joined in order.
    const std::string text(200000, 'x'); // more than one read
    testsupport::writeFile(path, text);
    const files::ReadResult read = files::readRegularFile(path);
    ASSERT_TRUE(read.ok()) << read.describe();
    EXPECT_EQ(*read.contents, text);
}

TEST(RegularFile, whatIsNoOrdinaryFileIsRefusedWithoutWaiting)
{
    testsupport::TempFolder folder("regular");
    const std::string fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string sub = folder / "folder";
    fs::create_directory(sub);
    // The FIFO, the folder and the device can all be opened for reading and are refused by the
    // check on the open descriptor. Only the missing file fails in open() itself, which is why it
    // keeps its own errno.
    struct Case {
        std::string path;
        int error;
    };
    // A FIFO with no writer would hold a blocking open for ever.
    for (const Case& c : {Case{fifo, EINVAL}, Case{sub, EINVAL}, Case{"/dev/zero", EINVAL},
                          Case{folder / "missing", ENOENT}}) {
        const files::ReadResult read = files::readRegularFile(c.path);
        EXPECT_FALSE(read.ok()) << c.path;
        EXPECT_EQ(read.error, c.error) << c.path;
        EXPECT_EQ(read.missing(), c.error == ENOENT) << c.path;
    }
    EXPECT_EQ(files::readRegularFile(fifo).describe(), "not a regular file");
}

TEST(RegularFile, aFileLargerThanTheLimitIsRefused)
{
    testsupport::TempFolder folder("regular");
    const std::string path = folder / "big";
    testsupport::writeFile(path, std::string(70000, 'x'));
    // Up to 65536 bytes fit the limit exactly and are kept; the first byte beyond them gives
    // EFBIG.
    EXPECT_EQ(files::readRegularFile(path, 65536).error, EFBIG);
    // A file of exactly the limit passes, because the read that finds the end returns 0 and is
    // handled before the size check.
    EXPECT_TRUE(files::readRegularFile(path, 70000).ok());
}

TEST(RegularFile, aLockFileIsOpenedOnlyWhenRegular)
{
    testsupport::TempFolder folder("regular");
    const std::string fifo = folder / "x.lock";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The create flag does not help here: the name exists, so the FIFO itself is opened and then
    // refused.
    EXPECT_EQ(files::openRegularFile(fifo, O_RDWR | O_CREAT, 0644), -1);
    EXPECT_EQ(errno, EINVAL);
    const std::string fresh = folder / "y.lock";
    const int fd = files::openRegularFile(fresh, O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // The flag added for the open must be gone from the descriptor the caller gets.
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    ::close(fd);
}

} // namespace
