#pragma once
// The sound output the player plays to: streams of interleaved PCM frames to
// the playback device.
//
// A play opens a stream in the file's format, keeps writing to it without ever
// waiting inside a write, waits for room (or its own wake-up descriptor) between
// writes, and follows what the listener hears from the delay the device
// reports. A stream is closed by destroying it; what it still holds is dropped
// first only when asked (drop()), so that a play that ended by itself is heard
// to its last frame.
//
// What the caller guarantees:
//   - one stream is used by one thread at a time (the play's own thread);
//   - open() may come from any thread, for several streams at once.
// What every backend guarantees:
//   - open() either gives a stream set to the format exactly (channels, rate and
//     sample format; the device resamples if it must) or null with why it
//     failed, in words for the debug channel;
//   - write() never waits: it takes what fits now (0 when the device is full)
//     and fails only when the device does (an underrun or a suspend is
//     recovered from within, the write then goes on);
//   - the device starts by itself once its buffer is full, and drain() starts
//     it on whatever it holds (a play shorter than the buffer); drain() may be
//     called again and then does nothing;
//   - delay() reports frames written but not yet heard, 0 once the device has
//     run dry or is not playing, and whether it is playing now.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace playback {

enum class SampleFormat {
    U8,  // unsigned 8-bit
    S16, // signed 16-bit in the machine's byte order
};

struct Format {
    SampleFormat sample = SampleFormat::S16;
    int channels = 0;
    int sampleRate = 0;

    std::size_t frameBytes() const
    {
        return (sample == SampleFormat::U8 ? 1 : sizeof(std::int16_t)) * static_cast<std::size_t>(channels);
    }
};

struct Delay {
    std::int64_t frames = 0; // written and not yet heard
    bool running = false;    // the device is playing now
};

// One open stream; destroying it closes the device.
class PcmStream {
public:
    virtual ~PcmStream() = default;

    // Takes up to count frames of the stream's format from frames: the number
    // taken (0 when the device has no room now), or -1 with why when the
    // device failed.
    virtual std::int64_t write(const void* frames, std::int64_t count, std::string& why) = 0;
    // Returns once the device has room for a write, wakeFd is readable, or
    // timeoutMs have passed, whichever comes first: whether wakeFd is readable.
    // Reads nothing from wakeFd.
    virtual bool waitForRoom(int wakeFd, int timeoutMs) = 0;
    // No more frames follow: plays what the device holds. Empty, or why the
    // device did not start.
    virtual std::string drain() = 0;
    virtual Delay delay() = 0;
    // Drops what the device still holds, at once.
    virtual void drop() = 0;
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Opens a stream in format; null, with the reason in why, when the device
    // cannot be opened or cannot take the format.
    virtual std::unique_ptr<PcmStream> open(const Format& format, std::string& why) = 0;
};

// The output the player uses: ALSA playback on the device "default" (so the
// user's ALSA configuration decides between a sound server and the hardware),
// unless a test has installed another.
AudioOutput& audioOutput();

// Installs `output` as the process-wide output (null restores ALSA) and returns
// the previous one. For tests; the caller keeps ownership.
AudioOutput* setAudioOutputForTesting(AudioOutput* output);

// ALSA playback on the named PCM device. The only place that names ALSA.
std::unique_ptr<AudioOutput> makeAlsaAudioOutput(std::string deviceName = "default");

} // namespace playback
