/*
 * Provides the one system clock, with milliseconds from CLOCK_MONOTONIC, which setting the system
 * date does not move, and the wall time from Qt.
 */
#include "platform/clock/Clock.h"

#include <time.h>

namespace clk {
namespace {

class SystemClock : public Clock {
public:
    std::uint32_t milliseconds() override
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
        // The sum is made in 64 bits; keeping its low 32 gives the wrap.
        return static_cast<std::uint32_t>(ms);
    }
    QDateTime now() override { return QDateTime::currentDateTime(); }
};

} // namespace

Clock& systemClock()
{
    static SystemClock clock;
    return clock;
}

} // namespace clk
