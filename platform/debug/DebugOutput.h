#pragma once
// The process-wide debug-string channel.
//
// Components write diagnostic lines here (the capture control's failure lines,
// overrun reports, start-up failures that the program otherwise absorbs). The
// text is passed on byte for byte, trailing line feeds included, so that a
// monitor sees exactly what the writer wrote.
//
// Where the lines go:
//   - by default the system log, at debug priority;
//   - when VELDORAN_DEBUG_FILE names a file when the first line is written, that
//     file (appended to; "-" means standard error), so an operator or a script
//     can watch one program without a system-log reader;
//   - when a sink is installed with setDebugSink, that sink (tests capture the
//     exact lines this way).
// Safe to call from any thread; a sink is called under a lock, one line at a time.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace debug {

using Sink = std::function<void(std::string_view line)>;

// Writes one line (or any text) to the channel.
void write(std::string_view text);

// Installs a sink; an empty sink restores the default. Returns the previous sink.
Sink setDebugSink(Sink sink);

// Collects every line written while it lives; restores the previous sink after.
class ScopedCapture {
public:
    ScopedCapture();
    ~ScopedCapture();
    ScopedCapture(const ScopedCapture&) = delete;
    ScopedCapture& operator=(const ScopedCapture&) = delete;

    std::vector<std::string> lines() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    Sink previous_;
};

} // namespace debug
