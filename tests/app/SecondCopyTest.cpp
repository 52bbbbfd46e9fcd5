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

TEST(SecondCopy, endsWithoutWritingAnythingAndTheFirstClosesOnSigterm)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir.filePath("home"));
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VELDORAN_DEBUG_FILE", dir.filePath("debug.log"));
    env.remove("DBUS_SESSION_BUS_ADDRESS"); // the lock alone detects the first copy
    for (const char* sub : {"home", "config/Veldoran", "data", "runtime", "c"})
        QDir().mkpath(dir.filePath(sub));
    std::ofstream((dir.filePath("config/Veldoran/drives.ini")).toStdString()) << "C=" << dir.filePath("c").toStdString()
                                                                             << "\nC.Type=3\n";

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(VELDORAN_PROGRAM, {});
    ASSERT_TRUE(first.waitForStarted());
    const QString settings = dir.filePath("config/Veldoran/Veldoran.ini");
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(settings) && timer.elapsed() < 10000)
        QThread::msleep(20);
    ASSERT_TRUE(QFile::exists(settings)) << "the first copy did not start";
    QThread::msleep(200);

    const auto before = snapshot(dir.filePath("config"));
    const auto logsBefore = snapshot(dir.filePath("c"));
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(VELDORAN_PROGRAM, {});
    ASSERT_TRUE(second.waitForFinished(10000)) << "the second copy kept running";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(snapshot(dir.filePath("config")), before);
    EXPECT_EQ(snapshot(dir.filePath("c")), logsBefore);
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(10000)) << "SIGTERM did not close the program";
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
}

} // namespace
