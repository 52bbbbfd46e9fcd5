// One copy of the program per user: a second copy brings the first to the front
// and ends, leaving no trace; SIGTERM closes the first as its close box would.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <fstream>
#include <map>

namespace {

std::map<QString, QByteArray> snapshot(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files[path] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<dir>");
    }
    return files;
}

// The program's environment in `dir`, with no session bus: the lock alone
// detects the first copy.
QProcessEnvironment programEnvironment(const QTemporaryDir& dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir.filePath("home"));
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VELDORAN_DEBUG_FILE", dir.filePath("debug.log"));
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    for (const char* sub : {"home", "config/Veldoran", "data", "runtime", "c"})
        QDir().mkpath(dir.filePath(sub));
    std::ofstream((dir.filePath("config/Veldoran/drives.ini")).toStdString()) << "C=" << dir.filePath("c").toStdString()
                                                                             << "\nC.Type=3\n";
    return env;
}

// Starts the program; true once it has come up (written its settings).
bool startFirstCopy(QProcess& first, const QTemporaryDir& dir, const QProcessEnvironment& env)
{
    first.setProcessEnvironment(env);
    first.start(VELDORAN_PROGRAM, {});
    if (!first.waitForStarted())
        return false;
    const QString settings = dir.filePath("config/Veldoran/Veldoran.ini");
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(settings) && timer.elapsed() < 10000 && first.state() == QProcess::Running)
        first.waitForFinished(20);
    QThread::msleep(200);
    return QFile::exists(settings) && first.state() == QProcess::Running;
}

void closeWithSigterm(QProcess& first)
{
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(10000)) << "SIGTERM did not close the program";
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
}

// What a second copy says when it cannot bring the first to the front.
const char* const kCannotActivate = "veldoran: VELDORAN is already running; it could not be brought to the front\n";

TEST(SecondCopy, endsWithoutWritingAnythingAndTheFirstClosesOnSigterm)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QProcessEnvironment env = programEnvironment(dir);

    QProcess first;
    ASSERT_TRUE(startFirstCopy(first, dir, env)) << "the first copy did not start";

    const auto before = snapshot(dir.filePath("config"));
    const auto logsBefore = snapshot(dir.filePath("c"));
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(VELDORAN_PROGRAM, {});
    ASSERT_TRUE(second.waitForFinished(10000)) << "the second copy kept running";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // With no bus the first cannot come to the front: the second says so.
    EXPECT_TRUE(second.readAllStandardError().contains(kCannotActivate));
    EXPECT_EQ(snapshot(dir.filePath("config")), before);
    EXPECT_EQ(snapshot(dir.filePath("c")), logsBefore);
    EXPECT_EQ(first.state(), QProcess::Running);

    closeWithSigterm(first);
}

// Without a runtime folder the lock lies in a folder of the user's own in the
// temporary folder: a lock that another user holds at a shared name there
// keeps nobody from starting, and a second copy of the user's is still found.
TEST(SecondCopy, withoutARuntimeFolderAnotherUsersLockKeepsNobodyFromStarting)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment env = programEnvironment(dir);
    env.remove("XDG_RUNTIME_DIR");
    env.insert("TMPDIR", dir.filePath("tmp"));
    QDir().mkpath(dir.filePath("tmp"));
    const int other = ::open(QFile::encodeName(dir.filePath("tmp/veldoran.lock")).constData(),
                             O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

    QProcess first;
    const bool started = startFirstCopy(first, dir, env);
    ::close(other);
    ASSERT_TRUE(started) << "the first copy did not start: " << first.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(VELDORAN_PROGRAM, {});
    ASSERT_TRUE(second.waitForFinished(10000)) << "the second copy kept running";
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().contains(kCannotActivate));

    closeWithSigterm(first);
}

} // namespace
