#pragma once
// Lines of a retry that keeps failing, held back: a loop that tries something
// every few seconds says what fails once, then at most once an interval (a
// minute by default), so the channel is never flooded by one cause.
//
// While a RepeatLimit::Scope is open on a thread, each line written on that
// thread (by any component: the capture control writes on the thread that
// calls it) is compared by its shape with the lines that earlier scopes of the
// same limit let through. The shape is the text with every run of digits read
// as one digit, so a log's start stamp, a time or a count does not make a line
// new. A line whose shape passed less than an interval ago is left out and
// counted, and so is any line less than an interval after the last one a
// holding scope let through: however many things a try says, its retries
// write at most one line an interval. A scope that only notes lets every line pass and notes it, so the
// first failure of an attempt made before the retries began counts as their
// first line. Lines of other threads, and lines written outside a scope, pass
// as always. Not thread-safe itself: one limit belongs to one thread.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace debug {

// A line's shape: its text with every run of digits read as one digit, so
// that a stamp, a time, a size or a count does not make a repeated line new.
std::string lineShape(std::string_view text);

class RepeatLimit {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `clock` null: the steady clock.
    explicit RepeatLimit(std::chrono::milliseconds interval = std::chrono::minutes(1), Clock clock = {});
    RepeatLimit(const RepeatLimit&) = delete;
    RepeatLimit& operator=(const RepeatLimit&) = delete;

    enum class Mode { HoldBack, NoteOnly };

    // The lines of this thread go through the limit while it lives; scopes
    // nest, the innermost one holding.
    class Scope {
    public:
        explicit Scope(RepeatLimit& limit, Mode mode = Mode::HoldBack);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        RepeatLimit& limit_;
        RepeatLimit* previous_;
        bool previousHolding_;
    };

    // Lines left out since the limit was made.
    std::size_t heldBack() const { return heldBack_; }
    // Forgets what passed: the next line of every shape passes (a new outage).
    void reset()
    {
        passed_.clear();
        lastHeldPass_.reset();
    }

    // True when `text` may be written now (and notes it as passed).
    bool admit(std::string_view text);

private:
    std::chrono::milliseconds interval_;
    Clock clock_;
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> passed_;
    std::optional<std::chrono::steady_clock::time_point> lastHeldPass_;
    std::size_t heldBack_ = 0;
    bool holding_ = true;
};

namespace detail {
// The innermost open scope's limit on this thread, or null.
RepeatLimit*& activeRepeatLimit();
} // namespace detail

} // namespace debug
