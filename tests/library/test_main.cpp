// Runs the log library's tests inside a headless Qt application with a private
// home and US English time formats, so list texts can be compared as written.

#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Outlives the application: the folder goes after everything in it is closed.
    const testsupport::TestSandbox sandbox("library-tests");
    if (sandbox.folder().empty())
        return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The system locale is read once, from the environment, when Qt first asks
    // for it; the default locale covers formatting that follows QLocale().
    setenv("LC_ALL", "en_US.UTF-8", 1);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
