// The trigger tests run inside a Qt application, on its one thread, as the
// program does: the joystick is read through that thread's event loop.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <csignal>

int main(int argc, char** argv)
{
    // A test writes to a FIFO whose reader has closed it on purpose; that
    // must show as EPIPE, not end the run.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
