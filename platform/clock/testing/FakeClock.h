#pragma once
// A clock a test sets and moves: both the millisecond counter and the wall
// clock stand still until the test changes them.

#include "platform/clock/Clock.h"

#include <QDateTime>

#include <cstdint>

namespace clk {

class FakeClock : public Clock {
public:
    std::uint32_t milliseconds() override;
    QDateTime now() override;

    void setMilliseconds(std::uint32_t ms) { ms_ = ms; }
    void setNow(const QDateTime& now) { now_ = now; }
    // Moves both clocks forward together (the counter wraps as the real one does).
    void advance(std::int64_t ms);

private:
    std::uint32_t ms_ = 0;
    QDateTime now_ = QDateTime(QDate(1996, 6, 12), QTime(14, 30, 5));
};

} // namespace clk
