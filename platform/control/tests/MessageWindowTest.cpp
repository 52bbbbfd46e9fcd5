// The hidden window: messages posted from any thread arrive on the window's
// thread in order, and an error escaping the handler is shown, not fatal.

#include "platform/automation/Dispatch.h"
#include "platform/control/MessageWindow.h"
#include "tests/support/EventLoop.h"
#include "ui/MessageBox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

using control::MessageWindow;

namespace {

TEST(MessageWindow, deliversMessagesFromAnotherThreadInOrderOnItsOwnThread)
{
    std::vector<std::intptr_t> received;
    std::atomic<bool> wrongThread{false};
    QThread* const home = QThread::currentThread();
    MessageWindow window([&](std::uint32_t message, std::uintptr_t, std::intptr_t lparam) -> std::intptr_t {
        if (QThread::currentThread() != home)
            wrongThread = true;
        if (message == 0x3C0)
            received.push_back(lparam);
        return 0;
    });
    constexpr int kCount = 20000;
    std::thread producer([&] {
        for (int i = 0; i < kCount; ++i)
            window.postMessage(0x3C0, 7, i);
    });
    testsupport::runUntil([&] { return received.size() == kCount; });
    producer.join();
    ASSERT_EQ(received.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(received[static_cast<std::size_t>(i)], i);
    EXPECT_FALSE(wrongThread);
}

TEST(MessageWindow, anErrorEscapingTheHandlerIsShownWithAStopIcon)
{
    std::vector<ui::MessageBoxRequest> shown;
    auto previous = ui::setMessageBoxPresenter([&](const ui::MessageBoxRequest& r) {
        shown.push_back(r);
        return ui::MessageResult::Ok;
    });
    int handled = 0;
    MessageWindow window([&](std::uint32_t, std::uintptr_t, std::intptr_t lparam) -> std::intptr_t {
        ++handled;
        if (lparam == 1)
            throw automation::DispatchError(automation::hr(0x800A03EA), "Not enough memory to add another buffer.");
        if (lparam == 2)
            throw std::runtime_error("something else");
        return 0;
    });
    window.postMessage(0x3C0, 0, 1);
    window.postMessage(0x3C0, 0, 2);
    window.postMessage(0x3C0, 0, 3);
    testsupport::runUntil([&] { return handled == 3; });
    ui::setMessageBoxPresenter(previous);

    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "Not enough memory to add another buffer.");
    EXPECT_EQ(shown[0].icon, ui::MessageIcon::Stop);
    EXPECT_EQ(shown[1].text, "something else");
    EXPECT_EQ(handled, 3);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
