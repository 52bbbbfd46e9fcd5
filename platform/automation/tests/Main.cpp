// Runs the tests with HOME and XDG_DATA_HOME in a temporary folder from the
// start, so that even a test without a fixture of its own cannot touch the
// user's files.

#include "platform/automation/tests/TestEnvironment.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    testenv::TempFolder home;
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    return RUN_ALL_TESTS();
}
