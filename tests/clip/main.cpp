// The clip engine's tests run in UTC, so that the logs' names, which are local
// times, read as the times the tests give them.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv)
{
    setenv("TZ", "UTC", 1);
    ::tzset();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
