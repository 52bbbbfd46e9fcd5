/*
 * Decides line by line whether a repeated text may be written again. A scope makes its limit the
 * thread's active one and sets its mode; admit() then reduces a text to its shape and looks up
 * when that shape last passed. Scopes must close in the reverse order of opening, since each puts
 * back what it found.
 */
#include "platform/debug/RepeatLimit.h"

#include <cctype>

namespace debug {

std::string lineShape(std::string_view text)
{
    std::string shape;
    shape.reserve(text.size());
    bool inDigits = false;
    for (const char c : text) {
        const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
        // Only the first digit of a run is kept, as '0': "at 12:05" and "at 9:41" both become "at
        // 0:0".
        if (!digit || !inDigits)
            shape.push_back(digit ? '0' : c);
        inDigits = digit;
    }
    return shape;
}

RepeatLimit*& detail::activeRepeatLimit()
{
    thread_local RepeatLimit* active = nullptr;
    return active;
}

RepeatLimit::RepeatLimit(std::chrono::milliseconds interval, Clock clock)
    : interval_(interval), clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
{
}

RepeatLimit::Scope::Scope(RepeatLimit& limit, Mode mode)
    : limit_(limit), previous_(detail::activeRepeatLimit()), previousHolding_(limit.holding_)
{
    detail::activeRepeatLimit() = &limit;
    limit.holding_ = mode == Mode::HoldBack;
}

RepeatLimit::Scope::~Scope()
{
    limit_.holding_ = previousHolding_;
    detail::activeRepeatLimit() = previous_;
}

bool RepeatLimit::admit(std::string_view text)
{
    const auto now = clock_();
    const std::string shape = lineShape(text);
    if (!holding_) {
        // lastHeldPass_ stays as it is, so a noted line holds back its own shape later but not a
        // different one.
        passed_[shape] = now;
        return true;
    }
    const auto it = passed_.find(shape);
    const bool due = it == passed_.end() || now - it->second >= interval_;
    // A new shape waits for the last held pass too: with a one-minute interval and a pass at 0 s,
    // a different line at 10 s is counted and its shape is not stored.
    if (due && (!lastHeldPass_ || now - *lastHeldPass_ >= interval_)) {
        passed_[shape] = now;
        lastHeldPass_ = now;
        return true;
    }
    ++heldBack_;
    return false;
}

} // namespace debug
