// The watchdog's pings come from the event loop of the thread that owns the
// pinger, to a notification socket of the test's own: at half the interval
// the manager asked for, none while the thread is held up in one handler,
// and again once it runs its events; none where the manager asked for none.

#include "platform/service/WatchdogPinger.h"
#include "tests/support/EventLoop.h"
#include "tests/support/NotifySocket.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::ScopedEnv;

TEST(WatchdogPinger, pingsStopWhileTheThreadIsHeldUpAndComeAgainAfter)
{
    testsupport::NotifySocket manager;
    ScopedEnv socket("NOTIFY_SOCKET", manager.path());
    ScopedEnv usec("WATCHDOG_USEC", "1000000");
    ScopedEnv pid("WATCHDOG_PID", std::nullopt);
    service::WatchdogPinger pinger(service::systemServiceNotifier());
    EXPECT_EQ(pinger.period(), 500ms);

    std::vector<std::string> pings;
    const auto collect = [&] {
        for (std::string& message : manager.take())
            pings.push_back(std::move(message));
    };
    ASSERT_TRUE(testsupport::runUntil([&] { collect(); return pings.size() >= 3; }, 15000))
        << pings.size() << " pings while the thread ran its events";
    EXPECT_EQ(pings, std::vector<std::string>(pings.size(), "WATCHDOG=1"));

    // Held up in one handler for six intervals: the timer cannot fire.
    std::vector<std::string> whileHeldUp;
    bool heldUp = false;
    QTimer::singleShot(0, [&] {
        collect();
        std::this_thread::sleep_for(3s);
        whileHeldUp = manager.take();
        heldUp = true;
    });
    ASSERT_TRUE(testsupport::runUntil([&] { return heldUp; }, 15000));
    EXPECT_TRUE(whileHeldUp.empty()) << whileHeldUp.size() << " pings while the thread was held up";

    pings.clear();
    EXPECT_TRUE(testsupport::runUntil([&] { collect(); return !pings.empty(); }, 15000))
        << "no ping once the thread ran its events again";
}

TEST(WatchdogPinger, withoutAnIntervalNothingIsSent)
{
    testsupport::NotifySocket manager;
    ScopedEnv socket("NOTIFY_SOCKET", manager.path());
    ScopedEnv usec("WATCHDOG_USEC", "1000000");
    ScopedEnv pid("WATCHDOG_PID", "1"); // asked of another process
    service::WatchdogPinger pinger(service::systemServiceNotifier());
    EXPECT_EQ(pinger.period(), 0ms);
    testsupport::runFor(1500);
    EXPECT_TRUE(manager.take().empty());
}

} // namespace
