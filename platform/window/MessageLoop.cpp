/*
 * Holds the loop in force in one atomic pointer; null stands for the plain loop, which both
 * functions put in its place.
 */
#include "platform/window/MessageLoop.h"

#include "platform/window/PlainMessageLoop.h"

#include <atomic>

namespace window {
namespace {

std::atomic<MessageLoop*> installed{nullptr};

} // namespace

MessageLoop& messageLoop()
{
    MessageLoop* loop = installed.load();
    return loop ? *loop : plainMessageLoop();
}

MessageLoop* setMessageLoop(MessageLoop* loop)
{
    MessageLoop* before = installed.exchange(loop);
    return before ? before : &plainMessageLoop();
}

} // namespace window
