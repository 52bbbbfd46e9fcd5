// The server's tests run the real veldoran-web as a child process, inside a
// Qt Core application for QProcess and the status served on the test's bus.
// The zone is Europe/Berlin, an hour east of UTC in winter, for the test and
// every child it starts: a server that took UTC's days for local ones, or the
// other way round, shows.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv)
{
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
