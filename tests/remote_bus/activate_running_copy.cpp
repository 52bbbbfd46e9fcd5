// A second copy's call, for the tests: asks the running copy to come to the
// front exactly as the program does at start-up when its lock is held.
// Exit status 0 when the running copy answered.

#include "platform/instance/SingleInstance.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return instance::SingleInstance::activateRunningCopy() ? 0 : 1;
}
