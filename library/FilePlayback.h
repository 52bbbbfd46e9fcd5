#pragma once
// One play of a held log on the sound output, on a thread of its own.
//
// The thread opens a stream of the output in the file's format (channels, rate
// and the sample format of PlayerFile), seeks the file to the start frame, and
// keeps the device's buffer filled from the file until the end of the file has
// been heard, a stop is asked for, or the device fails. Between writes it waits
// on the device and on a wake-up eventfd, so that it sleeps a whole device
// period (266 ms, a third of the 800 ms buffer, with a sound server) at a time
// and a stop is seen at once rather than after the period. It never touches a
// widget or an event loop: when a play ends by itself, the thread records how
// and makes endDescriptor() readable, which the owner watches from its own
// thread (a QSocketNotifier), so that the hand-over is a plain mutex and a
// descriptor, both visible to the thread sanitizer.
//
// While the thread runs it alone uses the file; the owner must not touch the
// file until stop() has returned or the object is gone.

#include "library/PlaybackPosition.h"
#include "library/PlayerFile.h"
#include "platform/playback/AudioOutput.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace library {

class FilePlayback {
public:
    struct Outcome {
        bool finished;   // the last frame of the file has been heard
        std::string why; // else how the device or the file failed
    };

    // Starts playing file from startFrame (clamped to the file) on output,
    // which must outlive the play.
    FilePlayback(PlayerFile& file, std::int64_t startFrame, playback::AudioOutput& output);
    // Stops (see stop()).
    ~FilePlayback();
    FilePlayback(const FilePlayback&) = delete;
    FilePlayback& operator=(const FilePlayback&) = delete;

    // Ends the play: the audio still in the device's buffer is dropped and the
    // device closed. Returns when the thread has gone, which takes no longer
    // than closing the device. A play that had just ended by itself keeps its
    // outcome.
    void stop();

    // Readable once the play has ended by itself and the device is closed;
    // -1 when no descriptor could be made (the play then fails at once).
    int endDescriptor() const { return endFd_; }
    // How the play ended by itself; nothing while it runs or when it was
    // stopped before it ended.
    std::optional<Outcome> outcome() const;

    // The frame of the file that the listener hears now, counted from the
    // start of the file: the frames written to the device less the device's
    // delay, followed as PlaybackPosition says. Any thread.
    std::int64_t heardFrame() const;

private:
    using Clock = PlaybackPosition::Clock;

    void run();
    // Plays until the end, a stop or a failure; false with why on a failure.
    bool play(playback::PcmStream& stream, std::string& why);
    // Measures the device; the delay it reported (0 when it has run dry).
    long measure(playback::PcmStream& stream, std::int64_t written);
    void wake() const;

    PlayerFile& file_;
    const std::int64_t startFrame_;
    playback::AudioOutput& output_;
    const int wakeFd_;
    const int endFd_;
    std::atomic<bool> stopRequested_{false};

    // The position and the outcome, shared by the thread and the owner.
    mutable std::mutex mutex_;
    PlaybackPosition position_;
    std::optional<Outcome> outcome_;

    std::thread thread_;
};

} // namespace library
