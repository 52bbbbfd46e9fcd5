#pragma once
// A real small file system for a test, without root: the test program runs
// itself again under `unshare -rm` (a private user and mount namespace) with a
// tmpfs of the given size mounted on a temporary folder, and only that test
// runs inside. The inner run finds the folder in an environment variable:
//
//     TEST(Suite, name)
//     {
//         if (const char* mount = std::getenv("MY_TMPFS")) {
//             ...the test proper, on `mount`...
//             return;
//         }
//         testsupport::runInPrivateTmpfs("MY_TMPFS", "12m", "Suite.name");
//     }
//
// Header-only, for test programs that have Qt.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <string>

namespace testsupport {

// Runs `test` (a gtest filter) of this program inside, with the mount point in
// `variable`; `size` is tmpfs's size option ("128k", "12m"). With a
// `readOnlyAfter` folder name, that folder is made on the file system and the
// file system is then mounted read-only. Skips the calling test where neither
// root nor user namespaces allow a private mount, and fails it when the inner
// run fails.
inline void runInPrivateTmpfs(const char* variable, const std::string& size, const std::string& test,
                              const std::string& readOnlyAfter = {})
{
    QTemporaryDir mountPoint;
    ASSERT_TRUE(mountPoint.isValid());
    QProcess inner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(variable, mountPoint.path());
    inner.setProcessEnvironment(env);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    // The values go to the shell as arguments, never into the script's text.
    const QString script = "mount -t tmpfs -o \"size=$1\" tmpfs \"$2\" || exit 77\n"
                           "if [ -n \"$5\" ]; then\n"
                           "    mkdir \"$2/$5\" && mount -o remount,ro tmpfs \"$2\" || exit 77\n"
                           "fi\n"
                           "exec \"$3\" \"--gtest_filter=$4\"\n";
    inner.start("unshare", {"-rm", "sh", "-c", script, "sh", QString::fromStdString(size), mountPoint.path(),
                            QCoreApplication::applicationFilePath(), QString::fromStdString(test),
                            QString::fromStdString(readOnlyAfter)});
    if (!inner.waitForStarted(5000))
        GTEST_SKIP() << "unshare is not available to make a small file system";
    if (!inner.waitForFinished(90000)) {
        inner.kill();
        inner.waitForFinished(5000);
        FAIL() << "the test on the small file system did not end";
    }
    const QByteArray output = inner.readAll();
    if (inner.exitCode() == 77 || output.contains("unshare: "))
        GTEST_SKIP() << "no private mount namespace here: " << output.left(300).toStdString();
    EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace testsupport
