#pragma once
// The level of the recorded input, for monitoring: the loudest sample of the
// last second and how long the input has stayed below -60 dBFS, and below a
// second level that can be set (the silence alarm's, alarms/AlarmSettings.h).
//
// Pure: it is given the recorded bytes in the order they were recorded and
// reads no clock; its times are times of audio (frames / rate). It runs on the
// user-interface thread, over audio already in the log, never on the capture
// thread. The formats are those the capture control records: PCM of 8 bits
// (unsigned, 128 is silence) or 16 bits (signed, little endian), any number of
// channels interleaved; the channels count alike, the loudest one decides.
//
// Full scale is 128 for 8 bits and 32768 for 16: a full-scale square is
// 0 dBFS, a sine of amplitude 0.1 of full scale -20 dBFS.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace logger {

class InputLevel {
public:
    // What peakDbfs() gives for digital silence (no sample but 0, or no audio).
    static constexpr double kSilenceDbfs = -144.0;
    // A sample above this level ends a silence.
    static constexpr double kSilenceThresholdDbfs = -60.0;

    // The format of the bytes to come; forgets what was fed before. False for
    // a format of another sample size, no channels or no rate: then feed()
    // takes nothing and the level stays that of silence.
    bool setFormat(std::uint32_t samplesPerSec, std::uint16_t bitsPerSample, std::uint16_t channels);
    bool hasFormat() const { return frameBytes_ != 0; }

    // Forgets the audio fed so far, keeping the format.
    void reset();

    // The next recorded bytes. A frame may be split across two calls.
    void feed(const std::uint8_t* bytes, std::size_t count);

    // dBFS of the loudest sample over the last second of audio fed (over
    // between 1 and 1.1 s: the second is kept in tenths), kSilenceDbfs when
    // every sample in it was 0.
    double peakDbfs() const;
    // Seconds of audio fed since the last sample above -60 dBFS, or since
    // the first fed when none was; whole seconds, rounded down.
    std::uint32_t silentSeconds() const;
    // The same in frames, and every frame fed.
    std::uint64_t silentFrames() const { return silentFrames_; }
    std::uint64_t framesFed() const { return framesFed_; }

    // The second level, in dBFS (-60 until set; kept across formats and
    // resets). A sample above it ends a quiet stretch, as one above -60 dBFS
    // ends a silence. A new level counts from the audio fed after it: the
    // stretch measured so far goes on until a sample above the new level.
    void setQuietLevel(double dbfs);
    double quietLevel() const { return quietLevelDbfs_; }
    // Seconds of audio fed since the last sample above the quiet level, or
    // since the first fed when none was; in frames / rate, not rounded.
    double quietSeconds() const;

private:
    // The magnitude of the loudest sample in `frames` whole frames, and the
    // frames after the last one above the silence threshold and after the last
    // one above the quiet level (frames when none).
    struct Span {
        std::uint32_t loudest = 0;
        std::uint64_t silentTail = 0;
        std::uint64_t quietTail = 0;
    };
    // The frames of `frames` after the last sample of a magnitude above
    // `limit`, searched from the end (a span that holds one).
    std::uint64_t tailAtOrBelow(const std::uint8_t* bytes, std::size_t frames, std::uint32_t limit) const;
    static std::uint32_t magnitudeAt(double fullScale, double dbfs);
    Span measure(const std::uint8_t* bytes, std::size_t frames) const;
    void take(const std::uint8_t* bytes, std::size_t frames);

    static constexpr int kTenths = 10;

    std::uint32_t samplesPerSec_ = 0;
    std::uint16_t bitsPerSample_ = 0;
    std::size_t frameBytes_ = 0;
    std::uint32_t fullScale_ = 0;
    // The largest magnitudes that are not above the silence threshold and
    // the quiet level.
    std::uint32_t silentMagnitude_ = 0;
    std::uint32_t quietMagnitude_ = 0;
    double quietLevelDbfs_ = kSilenceThresholdDbfs;
    std::size_t framesPerTenth_ = 0;

    // The loudest magnitude of each of the last complete tenths (ring) and of
    // the tenth being filled.
    std::uint32_t tenths_[kTenths] = {};
    int nextTenth_ = 0;
    std::uint32_t current_ = 0;
    std::size_t currentFrames_ = 0;

    std::uint64_t silentFrames_ = 0;
    std::uint64_t quietFrames_ = 0;
    std::uint64_t framesFed_ = 0;
    // The start of a frame split across two calls.
    std::vector<std::uint8_t> partial_;
    std::size_t partialBytes_ = 0;
};

} // namespace logger
