/*
 * Hands out stored times that stand still between calls.
 */
#include "platform/clock/testing/FakeClock.h"

namespace clk {

std::uint32_t FakeClock::milliseconds()
{
    return ms_;
}

QDateTime FakeClock::now()
{
    return now_;
}

void FakeClock::advance(std::int64_t ms)
{
    // Unsigned arithmetic gives the wrap: 0xFFFFFFFF advanced by 2 is 1.
    ms_ = static_cast<std::uint32_t>(ms_ + static_cast<std::uint64_t>(ms));
    now_ = now_.addMSecs(ms);
}

} // namespace clk
