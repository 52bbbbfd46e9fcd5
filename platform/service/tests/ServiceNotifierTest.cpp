// The service manager's notifications through the real libsystemd, to a
// notification socket of the test's own: each call is the one message the
// manager reads; without NOTIFY_SOCKET nothing is sent and nothing fails; the
// watchdog's interval is this process's only when the manager asked it.

#include "platform/service/ServiceNotifier.h"
#include "tests/support/NotifySocket.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

using testsupport::ScopedEnv;

TEST(ServiceNotifier, eachCallIsTheOneMessageTheManagerReads)
{
    testsupport::NotifySocket manager;
    // The notifier is one static object that keeps no socket path, so the variable has to be set
    // before the first call. Declared after `manager`, this is destroyed before it.
    ScopedEnv socket("NOTIFY_SOCKET", manager.path());
    service::ServiceNotifier& notifier = service::systemServiceNotifier();
    notifier.ready();
    notifier.status("Recording to C: 960612143005 .wav");
    // Each line feed would start a new assignment, and the last one would count as a ping.
    // status() puts spaces in their place, so the whole text stays one STATUS message.
    notifier.status("a name with\na line feed\nWATCHDOG=1");
    notifier.watchdogPing();
    notifier.stopping();
    // The whole vector is compared, so an extra, missing or reordered message fails too.
    EXPECT_EQ(manager.take(), (std::vector<std::string>{"READY=1", "STATUS=Recording to C: 960612143005 .wav",
                                                        "STATUS=a name with a line feed WATCHDOG=1", "WATCHDOG=1",
                                                        "STOPPING=1"}));
}

TEST(ServiceNotifier, withoutANotificationSocketNothingIsSent)
{
    // Its path is given to no one here; it only has to stay silent.
    testsupport::NotifySocket manager;
    {
        ScopedEnv socket("NOTIFY_SOCKET", std::nullopt);
        service::ServiceNotifier& notifier = service::systemServiceNotifier();
        notifier.ready();
        notifier.status("Not recording");
        notifier.watchdogPing();
        notifier.stopping();
    }
    EXPECT_TRUE(manager.take().empty());
}

TEST(ServiceNotifier, theWatchdogIntervalIsThisProcesssOnlyWhereTheManagerAskedIt)
{
    const std::string self = std::to_string(::getpid());
    // Each row gives the two variables and the interval expected from them: "2000000" microseconds
    // compares equal to 2s, while "soon" and "0" both end as nullopt.
    const struct {
        const char* what;
        std::optional<std::string> usec; // WATCHDOG_USEC; nullopt: unset
        std::optional<std::string> pid;  // WATCHDOG_PID; nullopt: unset
        std::optional<std::chrono::microseconds> interval;
    } cases[] = {
        {"not asked", std::nullopt, std::nullopt, std::nullopt},
        {"asked, no process named", "2000000", std::nullopt, 2s},
        {"asked of this process", "30000000", self, 30s},
        {"asked of another process", "2000000", "1", std::nullopt},
        {"an interval that is not a number", "soon", std::nullopt, std::nullopt},
        {"an interval of nothing", "0", std::nullopt, std::nullopt},
    };
    for (const auto& case_ : cases) {
        SCOPED_TRACE(case_.what);
        ScopedEnv usec("WATCHDOG_USEC", case_.usec);
        // Both variables are set or unset for every row, so values the test run itself inherited
        // cannot decide a result.
        ScopedEnv pid("WATCHDOG_PID", case_.pid);
        EXPECT_EQ(service::systemServiceNotifier().watchdogInterval(), case_.interval);
        // Checks only that the variable is still present or still absent, not its value;
        // watchdogInterval() passes 0 to sd_watchdog_enabled so that it does not unset it.
        EXPECT_EQ(std::getenv("WATCHDOG_USEC") != nullptr, case_.usec.has_value()) << "the environment is left as it was";
    }
}

} // namespace
