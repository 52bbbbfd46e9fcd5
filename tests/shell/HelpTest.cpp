// Opening the help file: where it is looked for, and that the viewer gets the
// path as one argument, never through a shell.

#include "shell/windows/Help.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Puts a fake xdg-open first on PATH (or, with `withViewer` false, leaves PATH
// without any), restoring PATH afterwards.
class FakeViewer {
public:
    explicit FakeViewer(bool withViewer)
        : oldPath_(qgetenv("PATH"))
    {
        bin_ = dir_.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin_);
        record_ = dir_.filePath(QStringLiteral("arguments.txt"));
        if (withViewer) {
            // Writes its argument count, then each argument on a line of its own.
            QFile script(bin_ + QStringLiteral("/xdg-open"));
            script.open(QIODevice::WriteOnly);
            script.write("#!/bin/sh\n"
                         "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '"
                         + record_.toUtf8() + ".tmp'\n"
                         "/bin/mv '" + record_.toUtf8() + ".tmp' '" + record_.toUtf8() + "'\n");
            script.close();
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        qputenv("PATH", bin_.toUtf8());
    }
    ~FakeViewer() { qputenv("PATH", oldPath_); }

    QString dir() const { return dir_.path(); }

    // What the viewer was started with, once it has run (empty after 10 s).
    QStringList recordedArguments() const
    {
        QDeadlineTimer deadline(10000);
        while (!QFileInfo::exists(record_) && !deadline.hasExpired())
            QThread::msleep(20);
        QFile file(record_);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        lines.removeLast(); // after the last line feed
        return lines;
    }

private:
    QTemporaryDir dir_;
    QByteArray oldPath_;
    QString bin_;
    QString record_;
};

TEST(Help, helpFileLiesBesideTheExecutableWhateverTheCurrentFolder)
{
    const QString path = shell::helpFilePath();
    const QFileInfo info(path);
    EXPECT_EQ(info.fileName(), QStringLiteral("veldoran.html"));
    EXPECT_EQ(info.absolutePath(), QCoreApplication::applicationDirPath());
    EXPECT_TRUE(info.isAbsolute());

    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    EXPECT_EQ(shell::helpFilePath(), path);
    QDir::setCurrent(before);
}

// The build puts the page beside the program; an installation puts it in its
// data folder, where the program looks when there is none beside it.
TEST(Help, helpFileIsTheOneBesideTheProgramElseTheInstalledOne)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const QString bin = prefix.filePath(QStringLiteral(VELDORAN_INSTALL_BINDIR));
    const QString beside = bin + QStringLiteral("/veldoran.html");
    const QString installed = prefix.filePath(QStringLiteral(VELDORAN_INSTALL_DATADIR "/veldoran/veldoran.html"));
    struct Layout {
        const char* name;
        bool withBeside;
        bool withInstalled;
        QString expected;
    };
    const Layout layouts[] = {
        {"a build folder", true, false, beside},
        {"an installation", false, true, installed},
        {"both", true, true, beside},
        {"neither", false, false, beside},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        for (const auto& [present, page] : {std::pair{layout.withBeside, beside}, {layout.withInstalled, installed}}) {
            QFile::remove(page);
            if (present) {
                QDir().mkpath(QFileInfo(page).path());
                QFile(page).open(QIODevice::WriteOnly);
            }
        }
        EXPECT_EQ(shell::helpFilePathFor(bin), layout.expected);
    }
}

TEST(Help, missingHelpFileStartsNothing)
{
    ASSERT_FALSE(QFileInfo::exists(shell::helpFilePath())) << "the test folder holds no help file";
    FakeViewer viewer(true);
    EXPECT_FALSE(shell::openHelpContents());
    EXPECT_FALSE(shell::openHelpFile(viewer.dir() + QStringLiteral("/absent.html")));
    EXPECT_FALSE(shell::openHelpFile(QString()));
    EXPECT_FALSE(shell::openHelpFile(viewer.dir())) << "a folder is not a help file";
}

TEST(Help, missingViewerReportsFalse)
{
    FakeViewer noViewer(false);
    const QString page = noViewer.dir() + QStringLiteral("/veldoran.html");
    QFile(page).open(QIODevice::WriteOnly);
    EXPECT_FALSE(shell::openHelpFile(page));
}

// Blanks, quotes and shell syntax in the path reach the viewer untouched, as
// its only argument.
TEST(Help, viewerGetsThePathAsItsOnlyArgument)
{
    FakeViewer viewer(true);
    const QString folder = viewer.dir() + QStringLiteral("/my help; $(touch pwned) 'x' \"y\"");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString page = folder + QStringLiteral("/veldoran.html");
    QFile(page).open(QIODevice::WriteOnly);

    ASSERT_TRUE(shell::openHelpFile(page));
    EXPECT_EQ(viewer.recordedArguments(), (QStringList{QStringLiteral("1"), page}));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/pwned")));
}

TEST(Help, relativePathReachesTheViewerAbsolute)
{
    FakeViewer viewer(true);
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(viewer.dir()));
    QFile(QStringLiteral("-help.html")).open(QIODevice::WriteOnly);

    ASSERT_TRUE(shell::openHelpFile(QStringLiteral("-help.html")));
    EXPECT_EQ(viewer.recordedArguments(),
              (QStringList{QStringLiteral("1"), QDir::currentPath() + QStringLiteral("/-help.html")}));
    QDir::setCurrent(before);
}

} // namespace
