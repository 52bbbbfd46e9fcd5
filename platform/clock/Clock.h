#pragma once
// The clocks the logger reads: the system's 32-bit millisecond counter, which
// wraps after 2^32 ms (about 49.7 days), and the local wall clock, which names
// the logs. Both are injectable so tests can run an hour-long log or a counter
// wrap in milliseconds.

#include <QDateTime>

#include <cstdint>

namespace clk {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start, wrapping modulo 2^32.
    virtual std::uint32_t milliseconds() = 0;
    // The local date and time.
    virtual QDateTime now() = 0;
};

// The real clocks: a monotonic millisecond counter and the local time.
Clock& systemClock();

} // namespace clk
