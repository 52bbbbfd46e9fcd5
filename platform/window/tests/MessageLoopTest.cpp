// The message loops, plain and on Qt's event loop: what a hidden window relies
// on from either. Messages posted from another thread arrive in order on the
// thread that opened the mailbox, a closed mailbox gets nothing more, a
// receiver may close its own mailbox, and a loop run for a time returns when
// it has passed, whatever still arrives.

#include "platform/window/MessageLoop.h"
#include "platform/window/PlainMessageLoop.h"
#include "platform/window/qt/QtMessageLoop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Holds a function rather than a loop, so the loop is fetched only when a running test asks for
// it.
struct LoopCase {
    const char* name;
    window::MessageLoop& (*loop)();
};

window::MessageLoop& plain()
{
    return window::plainMessageLoop();
}

window::MessageLoop& qt()
{
    return window::qtMessageLoop();
}

class MessageLoopTest : public ::testing::TestWithParam<LoopCase> {
protected:
    window::MessageLoop& loop() { return GetParam().loop(); }

    // Runs the loop in slices until `done` holds, for at most 10 s.
    bool runUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // The condition is tested before the deadline, so one that already holds runs no slice,
        // and one met in the last slice still counts.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            loop().runFor(5ms);
        }
        return true;
    }
};

TEST_P(MessageLoopTest, deliversMessagesFromAnotherThreadInOrderOnTheOpeningThread)
{
    const std::thread::id home = std::this_thread::get_id();
    std::vector<std::intptr_t> received;
    bool wrongThread = false;
    // The receiver writes plain variables without a lock because it is expected on this same
    // thread; a delivery elsewhere sets wrongThread, which stays set.
    auto mailbox = loop().openMailbox([&](std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
        wrongThread |= std::this_thread::get_id() != home;
        if (message == 0x3C0 && wparam == 7)
            received.push_back(lparam);
    });
    constexpr int kCount = 20000;
    std::thread producer([&] {
        for (int i = 0; i < kCount; ++i)
            mailbox->postMessage(0x3C0, 7, i);
    });
    // The loop runs while the producer may still be posting, so posts and deliveries can overlap.
    ASSERT_TRUE(runUntil([&] { return received.size() == kCount; })) << received.size();
    producer.join();
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(received[static_cast<std::size_t>(i)], i);
    EXPECT_FALSE(wrongThread);
}

TEST_P(MessageLoopTest, aClosedMailboxGetsNothingThatWasWaitingAndTheOthersKeepTheirOrder)
{
    std::vector<std::intptr_t> kept;
    int closedGot = 0;
    auto keeps = loop().openMailbox([&](std::uint32_t, std::uintptr_t, std::intptr_t lparam) { kept.push_back(lparam); });
    auto closes = loop().openMailbox([&](std::uint32_t, std::uintptr_t, std::intptr_t) { ++closedGot; });
    for (int i = 0; i < 100; ++i) {
        // Alternating the posts puts each message for the closed mailbox between two kept ones, so
        // dropping them must not disturb the order of the rest.
        keeps->postMessage(1, 0, i);
        closes->postMessage(1, 0, i);
    }
    closes.reset();
    ASSERT_TRUE(runUntil([&] { return kept.size() == 100; }));
    // One more run after the kept messages are in gives a stray delivery to the closed mailbox
    // time to show.
    loop().runFor(20ms);
    EXPECT_EQ(closedGot, 0);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(kept[static_cast<std::size_t>(i)], i);
}

TEST_P(MessageLoopTest, aReceiverMayPostAndCloseItsOwnMailbox)
{
    std::unique_ptr<window::Mailbox> mailbox;
    std::vector<std::intptr_t> received;
    // The receiver reaches its mailbox through the captured variable, which is filled before the
    // first post. Value 0 posts 1, 1 posts 2, 2 posts 3, and 3 resets the mailbox from inside its
    // own delivery, which ends the wait below.
    mailbox = loop().openMailbox([&](std::uint32_t, std::uintptr_t, std::intptr_t lparam) {
        received.push_back(lparam);
        if (lparam < 3)
            mailbox->postMessage(1, 0, lparam + 1);
        else
            mailbox.reset();
    });
    mailbox->postMessage(1, 0, 0);
    ASSERT_TRUE(runUntil([&] { return !mailbox; }));
    EXPECT_EQ(received, (std::vector<std::intptr_t>{0, 1, 2, 3}));
}

TEST_P(MessageLoopTest, aRunReturnsWhenItsTimeHasPassedThoughMessagesKeepComing)
{
    std::atomic<bool> stop{false};
    std::atomic<int> received{0};
    auto mailbox = loop().openMailbox([&](std::uint32_t, std::uintptr_t, std::intptr_t) { ++received; });
    std::thread producer([&] {
        while (!stop) {
            mailbox->postMessage(1, 0, 0);
            std::this_thread::sleep_for(20us);
        }
    });
    const auto start = std::chrono::steady_clock::now();
    loop().runFor(100ms);
    const auto took = std::chrono::steady_clock::now() - start;
    // The producer loops until it sees this flag, so it is set before the join; the join in turn
    // comes before the mailbox is destroyed.
    stop = true;
    producer.join();
    // The lower bound sits 5 ms under the 100 ms asked for, to allow for a timer that fires
    // slightly early; the upper one is wide so that a busy machine still passes.
    EXPECT_GE(took, 95ms);
    EXPECT_LT(took, 5s);
    EXPECT_GT(received.load(), 0);
}

// The last argument ends each test's name with "plain" or "qt" instead of an index.
INSTANTIATE_TEST_SUITE_P(Loops, MessageLoopTest,
                         ::testing::Values(LoopCase{"plain", &plain}, LoopCase{"qt", &qt}),
                         [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

TEST(MessageLoopInForce, isThePlainLoopUntilAnotherIsInstalledAndAgainWhenItIsRemoved)
{
    EXPECT_EQ(&window::messageLoop(), &window::plainMessageLoop());
    EXPECT_EQ(window::setMessageLoop(&window::qtMessageLoop()), &window::plainMessageLoop());
    EXPECT_EQ(&window::messageLoop(), &window::qtMessageLoop());
    // Each install returns the loop it replaces, and null brings the plain loop back, so this test
    // leaves the process as it found it.
    EXPECT_EQ(window::setMessageLoop(nullptr), &window::qtMessageLoop());
    EXPECT_EQ(&window::messageLoop(), &window::plainMessageLoop());
}

} // namespace

int main(int argc, char** argv)
{
    // Qt's posted events and event loops need an application object, so it outlives the whole test
    // run.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
