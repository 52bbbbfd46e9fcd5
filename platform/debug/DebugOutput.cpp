#include "platform/debug/DebugOutput.h"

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

Sink& installedSink()
{
    static Sink sink;
    return sink;
}

void writeDefault(std::string_view text)
{
    const char* file = std::getenv("VELDORAN_DEBUG_FILE");
    if (file && *file) {
        const bool toStderr = std::string_view(file) == "-";
        FILE* out = toStderr ? stderr : std::fopen(file, "ae");
        if (out) {
            std::fwrite(text.data(), 1, text.size(), out);
            std::fflush(out);
            if (!toStderr)
                std::fclose(out);
            return;
        }
    }
    syslog(LOG_USER | LOG_DEBUG, "%.*s", static_cast<int>(text.size()), text.data());
}

} // namespace

void write(std::string_view text)
{
    std::lock_guard lock(channelMutex());
    if (installedSink())
        installedSink()(text);
    else
        writeDefault(text);
}

Sink setDebugSink(Sink sink)
{
    std::lock_guard lock(channelMutex());
    Sink previous = std::move(installedSink());
    installedSink() = std::move(sink);
    return previous;
}

ScopedCapture::ScopedCapture()
{
    previous_ = setDebugSink([this](std::string_view line) {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(line);
    });
}

ScopedCapture::~ScopedCapture()
{
    setDebugSink(std::move(previous_));
}

std::vector<std::string> ScopedCapture::lines() const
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
