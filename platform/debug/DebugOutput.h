#pragma once
// The process-wide debug-string channel.
//
// Components write diagnostic lines here (the capture control's failure lines,
// overrun reports, start-up failures that the program otherwise absorbs). The
// text is passed on byte for byte, trailing line feeds included, so that a
// monitor sees exactly what the writer wrote.
//
// Each line has a priority: debug (the default) for what only helps to find
// out why, info for the events of a normal run an operator follows (a log's
// start and finish), notice for the end of something an operator was warned
// of (an alarm cleared), warning for what an operator must learn, such as a
// log that could not be recorded or audio that could not be written, error
// for what needs someone at once (recording has stopped).
//
// Where the lines go:
//   - by default the system log, at the line's priority (LOG_DEBUG, LOG_INFO,
//     LOG_NOTICE, LOG_WARNING, LOG_ERR), facility LOG_USER, each line under the writing process's
//     name (program_invocation_short_name: "veldoran", "peltavox-host") with
//     its pid, so that the lines of the program and of a capture host running
//     beside it are told apart;
//   - when VELDORAN_DEBUG_FILE names a file when the first line is written, that
//     file (appended to; "-" means standard error), so an operator or a script
//     can watch one program without a system-log reader;
//   - when a sink is installed with setDebugSink, that sink (tests capture the
//     exact lines this way).
// An event line (writeEvent) goes the same way, with one difference: where it
// would go to the system log and the journal takes it, it goes to the journal
// with its fields (Journal.h), so that a reader can filter on them; the system
// log takes it where the journal does not.
// A retry loop may hold back its repeated lines with a RepeatLimit (RepeatLimit.h).
// Safe to call from any thread; a sink is called under a lock, one line at a time.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace debug {

enum class Priority { Debug, Info, Notice, Warning, Error };

// Fields of an event line that a journal reader filters on: upper-case names
// (A-Z, 0-9 and '_', beginning with a letter: the journal's own rule) and
// their values, which may hold any bytes. A field with another name is left out.
using Fields = std::vector<std::pair<std::string, std::string>>;

using Sink = std::function<void(std::string_view line)>;
using PrioritySink = std::function<void(std::string_view line, Priority priority)>;
// A line's fields are empty but for an event line's.
using EventSink = std::function<void(std::string_view line, Priority priority, const Fields& fields)>;

// Writes one line (or any text) to the channel.
void write(std::string_view text, Priority priority = Priority::Debug);

// Writes one event line as write() does; where the line goes to the system
// log and the journal is there, it goes to the journal with `fields`. A sink
// set with setDebugEventSink sees the fields; the other sinks and
// VELDORAN_DEBUG_FILE take the text alone.
void writeEvent(std::string_view text, Priority priority, const Fields& fields);

// Installs a sink; an empty sink restores the default. Returns the previous sink.
Sink setDebugSink(Sink sink);
// The same for a sink that also learns each line's priority.
PrioritySink setDebugPrioritySink(PrioritySink sink);
// The same for a sink that also learns an event line's fields.
EventSink setDebugEventSink(EventSink sink);

namespace detail {
// What is installed: the sink, and a plain or priority sink as it was given,
// so that it is handed back as it was.
struct InstalledSink {
    EventSink sink;
    Sink plain;
    PrioritySink priority;
};
InstalledSink exchangeSink(InstalledSink next);
// The system log's level of a priority (LOG_DEBUG ... LOG_ERR), which the
// journal's PRIORITY takes as well.
int systemLogLevel(Priority priority);
} // namespace detail

// Collects every line written while it lives; restores the previous sink after.
class ScopedCapture {
public:
    ScopedCapture();
    ~ScopedCapture();
    ScopedCapture(const ScopedCapture&) = delete;
    ScopedCapture& operator=(const ScopedCapture&) = delete;

    std::vector<std::string> lines() const;
    // The lines written at warning priority, in order.
    std::vector<std::string> warnings() const;
    // The lines written at `priority`, in order.
    std::vector<std::string> linesAt(Priority priority) const;
    struct Line {
        std::string text;
        Priority priority;
        Fields fields; // an event line's; empty for the others
    };
    // Every line with its priority and fields, in order.
    std::vector<Line> events() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
    detail::InstalledSink previous_;
};

} // namespace debug
