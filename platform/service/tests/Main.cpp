// The notifier's tests run inside a Qt application, on its one thread, as the
// program's user-interface thread: the watchdog pings through its event loop.

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
