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

// A clock a test sets and moves.
class FakeClock : public Clock {
public:
    std::uint32_t milliseconds() override { return ms_; }
    QDateTime now() override { return now_; }

    void setMilliseconds(std::uint32_t ms) { ms_ = ms; }
    void setNow(const QDateTime& now) { now_ = now; }
    // Moves both clocks forward together (the counter wraps as the real one does).
    void advance(std::int64_t ms)
    {
        ms_ = static_cast<std::uint32_t>(ms_ + static_cast<std::uint64_t>(ms));
        now_ = now_.addMSecs(ms);
    }

private:
    std::uint32_t ms_ = 0;
    QDateTime now_ = QDateTime(QDate(1996, 6, 12), QTime(14, 30, 5));
};

} // namespace clk
