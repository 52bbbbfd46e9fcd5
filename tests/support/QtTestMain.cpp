// The main of the test programs whose tests need no more than a Qt application
// with widgets on an offscreen screen (unless the environment names another),
// made before any test runs, on the thread that runs them, as the program's
// user-interface thread.

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
