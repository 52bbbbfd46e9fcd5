// The hidden window: messages posted from any thread arrive on the window's
// thread in order, and an error escaping the handler is reported, not fatal.
// The window is used on the plain message loop, as a control recording with no
// toolkit in its process uses it.

#include "platform/automation/Dispatch.h"
#include "platform/control/MessageWindow.h"
#include "platform/window/PlainMessageLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using control::MessageWindow;
using namespace std::chrono_literals;

namespace {

// Runs the loop on the calling thread until done holds, for at most 2000 slices of 5 ms, about 10
// seconds, so a lost message ends in a failed check instead of a hang.
bool runUntil(const std::function<bool()>& done)
{
    for (int slice = 0; slice < 2000 && !done(); ++slice)
        window::plainMessageLoop().runFor(5ms);
    return done();
}

TEST(MessageWindow, deliversMessagesFromAnotherThreadInOrderOnItsOwnThread)
{
    // Needs no lock as long as delivery keeps to the home thread, which both runs the loop and
    // reads the results.
    std::vector<std::intptr_t> received;
    bool wrongThread = false;
    const std::thread::id home = std::this_thread::get_id();
    MessageWindow window(
        [&](std::uint32_t message, std::uintptr_t, std::intptr_t lparam) -> std::intptr_t {
            wrongThread |= std::this_thread::get_id() != home;
            if (message == 0x3C0)
                received.push_back(lparam);
            return 0;
        },
        {});
    constexpr int kCount = 20000;
    std::thread producer([&] {
        // The index travels as lparam, so received[i] == i shows both that nothing was lost and
        // that the order held.
        for (int i = 0; i < kCount; ++i)
            window.postMessage(0x3C0, 7, i);
    });
    ASSERT_TRUE(runUntil([&] { return received.size() == kCount; }));
    producer.join();
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(received[static_cast<std::size_t>(i)], i);
    EXPECT_FALSE(wrongThread);
}

TEST(MessageWindow, anErrorEscapingTheHandlerIsReportedWithItsDescriptionAndTheNextMessageStillArrives)
{
    std::vector<std::string> reported;
    int handled = 0;
    MessageWindow window(
        [&](std::uint32_t, std::uintptr_t, std::intptr_t lparam) -> std::intptr_t {
            // Counted before the throws, so the count reaches 3 only if the loop went on after
            // both errors.
            ++handled;
            if (lparam == 1)
                throw automation::DispatchError(automation::hr(0x800A03EA), "Not enough memory to add another buffer.");
            if (lparam == 2)
                throw std::runtime_error("something else");
            return 0;
        },
        [&](const std::string& description) { reported.push_back(description); });
    // 1 takes the DispatchError path, 2 the std::exception path, and 3 returns normally and adds
    // no report.
    window.postMessage(0x3C0, 0, 1);
    window.postMessage(0x3C0, 0, 2);
    window.postMessage(0x3C0, 0, 3);
    ASSERT_TRUE(runUntil([&] { return handled == 3; }));
    EXPECT_EQ(reported, (std::vector<std::string>{"Not enough memory to add another buffer.", "something else"}));
}

TEST(MessageWindow, messagesStillWaitingWhenTheWindowGoesAreDiscarded)
{
    int handled = 0;
    {
        MessageWindow window([&](std::uint32_t, std::uintptr_t, std::intptr_t) -> std::intptr_t { return ++handled; },
                             {});
        // The loop is not run inside this scope, so both messages are still waiting when the
        // window is destroyed.
        window.postMessage(0x3C0, 0, 0);
        window.postMessage(0x3C0, 0, 1);
    }
    // Gives a message left behind the chance to be delivered, which would raise handled above 0.
    window::plainMessageLoop().runFor(20ms);
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(window::plainMessageLoop().pending(), 0u);
}

} // namespace
