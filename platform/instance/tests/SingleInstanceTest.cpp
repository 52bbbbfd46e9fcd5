// The single-copy lock: where it lies, that a second holder is refused, and
// that without a runtime folder nobody but the user can take or block it.

#include "platform/debug/DebugOutput.h"
#include "platform/instance/SingleInstance.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::ScopedEnv;

// A lock held by someone else: an open file with flock on it.
class HeldLock {
public:
    explicit HeldLock(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666))
    {
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~HeldLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
};

struct stat statOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

// No runtime folder: the temporary folder (TMPDIR) is the test's own.
class WithoutRuntimeFolder : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    ScopedEnv noRuntime{"XDG_RUNTIME_DIR", std::nullopt};
    ScopedEnv tmpdir{"TMPDIR", tmp.path().toStdString()};
    const QString privateFolder = tmp.filePath(QStringLiteral("veldoran-%1").arg(::geteuid()));

    // The lock cannot be used: the program may start all the same, and one
    // line on the debug channel, naming `mention`, says why.
    void expectStartWithoutLock(const std::string& mention)
    {
        debug::ScopedCapture debug;
        instance::SingleInstance single(QStringLiteral("veldoran"));
        EXPECT_TRUE(single.acquire());
        ASSERT_EQ(debug.lines().size(), 1u);
        EXPECT_NE(debug.lines()[0].find(mention), std::string::npos) << debug.lines()[0];
    }
};

TEST_F(WithoutRuntimeFolder, theLockLiesInAFolderOfTheUsersOwn)
{
    ASSERT_TRUE(tmp.isValid());
    instance::SingleInstance single(QStringLiteral("veldoran"));
    EXPECT_EQ(single.lockPath(), privateFolder + "/veldoran.lock");
    ASSERT_TRUE(single.acquire());
    const struct stat folder = statOf(privateFolder);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(folder.st_uid, ::geteuid());
    EXPECT_TRUE(QFile::exists(single.lockPath()));
}

TEST_F(WithoutRuntimeFolder, aSecondCopyOfTheSameUserIsStillRefused)
{
    instance::SingleInstance first(QStringLiteral("veldoran"));
    ASSERT_TRUE(first.acquire());
    instance::SingleInstance second(QStringLiteral("veldoran"));
    EXPECT_FALSE(second.acquire());
}

// Anyone may create and lock a name in the shared temporary folder; such a lock
// keeps nobody from starting.
TEST_F(WithoutRuntimeFolder, aLockOfAnotherUserAtTheSharedNameDoesNotBlock)
{
    HeldLock other(tmp.filePath("veldoran.lock"));
    ASSERT_TRUE(other.held());
    instance::SingleInstance single(QStringLiteral("veldoran"));
    EXPECT_TRUE(single.acquire());
}

// A folder at the private name that the user does not own alone is not used:
// the program starts (without a lock, as when a lock cannot be opened) and
// says why on the debug channel.
TEST_F(WithoutRuntimeFolder, aFolderThatIsNotTheUsersOwnIsNotUsed)
{
    const QString elsewhere = tmp.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0700), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(privateFolder).constData()), 0);
    HeldLock other(elsewhere + "/veldoran.lock");
    ASSERT_TRUE(other.held());
    expectStartWithoutLock(privateFolder.toStdString());
    EXPECT_TRUE(S_ISLNK(statOf(privateFolder).st_mode)) << "the link was left as it was";
}

TEST_F(WithoutRuntimeFolder, aFolderOwnedByAnotherUserIsNotUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a folder to another user";
    ASSERT_TRUE(QDir().mkpath(privateFolder));
    ASSERT_EQ(::chmod(QFile::encodeName(privateFolder).constData(), 0777), 0);
    ASSERT_EQ(::chown(QFile::encodeName(privateFolder).constData(), 65534, 65534), 0);
    HeldLock other(privateFolder + "/veldoran.lock");
    ASSERT_TRUE(other.held());
    expectStartWithoutLock(privateFolder.toStdString());
    EXPECT_EQ(statOf(privateFolder).st_mode & 07777, 0777u) << "another user's folder is left as it is";
}

// The user's own folder, made open to others by hand, is closed again before
// the lock goes into it.
TEST_F(WithoutRuntimeFolder, theUsersOwnFolderIsClosedToOthers)
{
    ASSERT_TRUE(QDir().mkpath(privateFolder));
    ASSERT_EQ(::chmod(QFile::encodeName(privateFolder).constData(), 0777), 0);
    instance::SingleInstance single(QStringLiteral("veldoran"));
    EXPECT_TRUE(single.acquire());
    EXPECT_EQ(statOf(privateFolder).st_mode & 07777, 0700u);
}

// A lock file in the folder that is not the user's (a link, or another user's
// file) is not used either.
TEST_F(WithoutRuntimeFolder, aLockFileThatIsNotTheUsersOwnIsNotUsed)
{
    ASSERT_TRUE(QDir().mkpath(privateFolder));
    ASSERT_EQ(::chmod(QFile::encodeName(privateFolder).constData(), 0700), 0);
    const QByteArray lock = QFile::encodeName(privateFolder + "/veldoran.lock");
    const QString target = tmp.filePath("target");
    {
        SCOPED_TRACE("a link");
        HeldLock other(target);
        ASSERT_TRUE(other.held());
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), lock.constData()), 0);
        expectStartWithoutLock(lock.toStdString());
        ASSERT_EQ(::unlink(lock.constData()), 0);
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a file to another user";
    {
        SCOPED_TRACE("another user's file");
        HeldLock other(privateFolder + "/veldoran.lock");
        ASSERT_TRUE(other.held());
        ASSERT_EQ(::chown(lock.constData(), 65534, 65534), 0);
        expectStartWithoutLock("not a file of this user's own");
    }
}

TEST(SingleInstance, theRuntimeFolderHoldsTheLockWhenThereIsOne)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().toStdString());
    instance::SingleInstance first(QStringLiteral("veldoran"));
    EXPECT_EQ(first.lockPath(), runtime.filePath("veldoran.lock"));
    ASSERT_TRUE(first.acquire());
    EXPECT_TRUE(first.acquire()) << "holding it already";
    instance::SingleInstance second(QStringLiteral("veldoran"));
    EXPECT_FALSE(second.acquire());
}

} // namespace
