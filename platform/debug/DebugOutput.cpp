/*
 * Both write functions feed one path: a line passes the calling thread's repeat limit, then takes
 * the channel lock, and goes to the installed sink or, with none, to the default outputs. The
 * setters wrap their differing sink signatures in the event form, so the writing side calls a
 * single shape. Swapping a sink takes the same lock as writing a line, and the scoped capture is
 * built on that swap.
 */
#include "platform/debug/DebugOutput.h"

#include "platform/debug/Journal.h"
#include "platform/debug/RepeatLimit.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <syslog.h>

namespace debug {
namespace {

std::mutex& channelMutex()
{
    static std::mutex m;
    return m;
}

detail::InstalledSink& installed()
{
    // Built on first use, so a line written during another file's static initialisation still
    // finds it. Read or change it only with channelMutex held.
    static detail::InstalledSink sink;
    return sink;
}

const Fields& noFields()
{
    static const Fields none;
    return none;
}

// Where no sink is installed: the file VELDORAN_DEBUG_FILE names, else the
// journal for an event line, else the system log. A line with `fields` null is
// a plain line, which never goes to the journal.
void writeDefault(std::string_view text, Priority priority, const Fields* fields)
{
    const char* file = std::getenv("VELDORAN_DEBUG_FILE");
    if (file && *file) {
        const bool toStderr = std::string_view(file) == "-";
        // Opened afresh for each line, so a file that was moved away is created again by the next
        // one. If it cannot be opened, the line falls through to the journal or system log.
        FILE* out = toStderr ? stderr : std::fopen(file, "ae");
        if (out) {
            std::fwrite(text.data(), 1, text.size(), out);
            std::fflush(out);
            if (!toStderr)
                std::fclose(out);
            return;
        }
    }
    if (fields && sendToJournal(text, priority, *fields))
        return;
    // Opened once, before the first line: without it the C library names a
    // line by the program alone and gives no pid. The socket itself is opened
    // with that line (no LOG_NDELAY), so a process that writes none opens nothing.
    static const bool opened = [] {
        openlog(program_invocation_short_name, LOG_PID, LOG_USER);
        return true;
    }();
    (void)opened;
    // The text goes in as an argument with its length, because a string_view need not end in a
    // null and a '%' in it must not act as a format.
    syslog(LOG_USER | detail::systemLogLevel(priority), "%.*s", static_cast<int>(text.size()), text.data());
}

void writeLine(std::string_view text, Priority priority, const Fields* fields)
{
    // The limit is this thread's own, so it is asked outside the channel's lock.
    if (RepeatLimit* limit = detail::activeRepeatLimit(); limit && !limit->admit(text))
        return;
    std::lock_guard lock(channelMutex());
    // The sink runs with the channel locked, so it must not write to the channel or swap sinks
    // itself: the mutex is not recursive.
    if (installed().sink)
        installed().sink(text, priority, fields ? *fields : noFields());
    else
        writeDefault(text, priority, fields);
}

} // namespace

void write(std::string_view text, Priority priority)
{
    writeLine(text, priority, nullptr);
}

void writeEvent(std::string_view text, Priority priority, const Fields& fields)
{
    // The pointer is non-null even when the fields are empty, and that alone marks an event line
    // for writeDefault.
    writeLine(text, priority, &fields);
}

int detail::systemLogLevel(Priority priority)
{
    switch (priority) {
    case Priority::Error:
        return LOG_ERR;
    case Priority::Warning:
        return LOG_WARNING;
    case Priority::Notice:
        return LOG_NOTICE;
    case Priority::Info:
        return LOG_INFO;
    case Priority::Debug:
        break;
    }
    return LOG_DEBUG;
}

detail::InstalledSink detail::exchangeSink(InstalledSink next)
{
    // Sinks are called under this lock too, so once this returns no thread is still inside the
    // previous sink.
    std::lock_guard lock(channelMutex());
    InstalledSink previous = std::move(installed());
    installed() = std::move(next);
    return previous;
}

Sink setDebugSink(Sink sink)
{
    detail::InstalledSink next;
    // An empty sink must stay unwrapped: a wrapper around it would count as installed and throw
    // when called.
    if (sink)
        next = {[sink](std::string_view line, Priority, const Fields&) { sink(line); }, sink, {}};
    detail::InstalledSink previous = detail::exchangeSink(std::move(next));
    // A sink of another kind is wrapped to fit. For example, an event sink handed back here and
    // installed again receives a Warning line as Debug, without fields.
    if (previous.plain || !previous.sink)
        return previous.plain;
    return [sink = std::move(previous.sink)](std::string_view line) { sink(line, Priority::Debug, noFields()); };
}

PrioritySink setDebugPrioritySink(PrioritySink sink)
{
    detail::InstalledSink next;
    if (sink)
        next = {[sink](std::string_view line, Priority priority, const Fields&) { sink(line, priority); }, {}, sink};
    detail::InstalledSink previous = detail::exchangeSink(std::move(next));
    if (previous.priority || !previous.sink)
        return previous.priority;
    return [sink = std::move(previous.sink)](std::string_view line, Priority priority) {
        sink(line, priority, noFields());
    };
}

EventSink setDebugEventSink(EventSink sink)
{
    // Whatever kind was installed, its event form is filled in, so no adapter is needed here.
    return detail::exchangeSink({std::move(sink), {}, {}}).sink;
}

ScopedCapture::ScopedCapture()
{
    // The lambda holds `this` and runs with the channel locked, then takes mutex_; code holding
    // mutex_ must therefore never write to the channel.
    previous_ = detail::exchangeSink({[this](std::string_view line, Priority priority, const Fields& fields) {
                                          std::lock_guard lock(mutex_);
                                          lines_.push_back({std::string(line), priority, fields});
                                      },
                                      {},
                                      {}});
}

ScopedCapture::~ScopedCapture()
{
    // Nested captures must end in reverse order, or this would reinstall a sink pointing to a
    // destroyed capture.
    detail::exchangeSink(std::move(previous_));
}

std::vector<std::string> ScopedCapture::lines() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    for (const Line& line : lines_)
        texts.push_back(line.text);
    return texts;
}

std::vector<std::string> ScopedCapture::warnings() const
{
    return linesAt(Priority::Warning);
}

std::vector<std::string> ScopedCapture::linesAt(Priority priority) const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    // An exact match, not a threshold: asking for Warning leaves out Error lines.
    for (const Line& line : lines_)
        if (line.priority == priority)
            texts.push_back(line.text);
    return texts;
}

std::vector<ScopedCapture::Line> ScopedCapture::events() const
{
    std::lock_guard lock(mutex_);
    return lines_;
}

void ScopedCapture::clear()
{
    std::lock_guard lock(mutex_);
    lines_.clear();
}

} // namespace debug
