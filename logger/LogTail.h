#pragma once
// The audio a log being recorded receives, read back from its file as it
// grows: the recorded buffers reach the file with each second of audio (the
// capture control writes them there itself on the user-interface thread, and
// hands them to no one else), so what the file holds past what was read last
// is what was recorded since.
//
// The file stays open once found, so that the rest of a log can still be read
// after its stop has given it its finished name. The descriptor takes no lock:
// the control's exclusive lock, which tells a live writer, belongs to its own
// open file and is left as it is. Reads come from the page cache, where the
// control's writes are.

#include "logger/WaveLayout.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace logger {

class LogTail {
public:
    LogTail() = default;
    ~LogTail();
    LogTail(const LogTail&) = delete;
    LogTail& operator=(const LogTail&) = delete;

    // Follows the file at `path` (a native path) from its first audio byte;
    // what was followed before is let go. The file need not be there yet: it is
    // looked for at each read until it is.
    void follow(const std::string& path);
    // Lets the file go; nothing is followed.
    void close();
    const std::string& path() const { return path_; }

    // Its header, once it has been read (a PCM WAVE file's).
    const std::optional<WaveLayout>& layout() const { return layout_; }

    using Take = std::function<void(const std::uint8_t* bytes, std::size_t count)>;
    // Hands `take` the whole blocks of audio that the file got since the last
    // read, in order, in pieces of at most 64 KiB; returns the bytes handed.
    // `finished`: the log has been stopped, so its header's sizes are final
    // and no more than the data size it gives is audio (a finished odd-sized
    // data chunk is followed by a pad byte, which is none).
    std::uint64_t readNew(const Take& take, bool finished = false);

private:
    bool open();

    std::string path_;
    int fd_ = -1;
    std::optional<WaveLayout> layout_;
    std::uint64_t audioRead_ = 0; // bytes of audio handed on, whole blocks
    std::vector<std::uint8_t> buffer_;
};

} // namespace logger
