#pragma once
// A log held open by the player: a sound file read with libsndfile, with the
// sample format its frames are handed to the sound device in.
//
// 8-bit unsigned PCM WAV goes to the device as it is stored (its bytes are read
// raw); every other encoding libsndfile reads (16-bit PCM, 24- and 32-bit PCM,
// float, the companded and compressed codecs) is converted to native 16-bit
// signed samples. Reads never go past the frames the file's header and its
// actual size allow, so a chunk that follows the audio is never played. A
// file whose header does not say its length (a FLAC written to a pipe) is
// counted through when it is opened, so its length and seeks are right.
//
// Not thread-safe: one thread at a time (the player hands the file to its
// playback thread while a play runs and takes it back after).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct sf_private_tag; // libsndfile's SNDFILE

namespace library {

enum class DeviceSampleFormat {
    U8,  // unsigned 8-bit, as stored in an 8-bit WAV
    S16, // signed 16-bit in the machine's byte order
};

class PlayerFile {
public:
    // Opens path for reading. Null when it cannot be played, with the reason in
    // why: missing or unreadable, not a sound file libsndfile knows, a header it
    // rejects, or a channel count or rate the device cannot take.
    static std::unique_ptr<PlayerFile> open(const std::string& path, std::string& why);

    ~PlayerFile();
    PlayerFile(const PlayerFile&) = delete;
    PlayerFile& operator=(const PlayerFile&) = delete;

    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    std::int64_t frames() const { return frames_; }
    DeviceSampleFormat deviceFormat() const { return format_; }
    // Bytes of one frame as read() delivers it.
    std::size_t frameBytes() const;

    // Milliseconds from the start to a frame, rounded down, and the frame at a
    // time (rounded down), clamped to 0..frames().
    std::int64_t frameToMs(std::int64_t frame) const;
    std::int64_t msToFrame(std::int64_t ms) const;

    // Moves the read point to frame (clamped to 0..frames()). False when the
    // file cannot seek there; the read point is then where it was (or, when
    // the file cannot go back there, at the start).
    bool seek(std::int64_t frame);
    // Reads up to maxFrames frames in deviceFormat() into dest, which holds at
    // least maxFrames * frameBytes() bytes. The frames read: 0 at the end, -1 on
    // a read error.
    std::int64_t read(void* dest, std::int64_t maxFrames);

private:
    PlayerFile(sf_private_tag* file, int reopen, int channels, int sampleRate, std::int64_t frames,
               DeviceSampleFormat format);
    // Opens the file anew from `reopen_` and goes back to the read point (or,
    // when it cannot, stays at the start).
    void openAgain();
    // Opens the file anew from `reopen_`, at its start; false leaves it as it was.
    bool replaceHandle();

    sf_private_tag* file_;
    int reopen_; // a descriptor of the file, or -1
    int channels_;
    int sampleRate_;
    std::int64_t frames_;
    DeviceSampleFormat format_;
    std::int64_t readPoint_ = 0;
};

} // namespace library
