#pragma once
// The levels of each minute of a log, measured from its file: frames
// [m * 60 * rate, (m + 1) * 60 * rate) are minute m, the last one shorter.
//
// For each minute, over all its channels' samples:
//   - peak dBFS: the largest sample magnitude, full scale being 1.0 as
//     libsndfile reads every format;
//   - RMS dBFS: the root of the mean square of every sample of every channel
//     (a full-scale sine is -3.01);
//   - momentary maximum: the highest EBU R128 momentary loudness (400 ms
//     window) read every 100 ms of audio, in LUFS;
//   - short-term maximum: the highest short-term loudness (3 s window) read
//     every second of audio. Each read sums the whole window again, so a read
//     every 100 ms would cost four times the meter's own filtering
//     (bench/index_cost.sh); windows a second apart overlap by two thirds.
// Each minute is measured on its own: its windows hold its own audio only. A
// minute shorter than a window (the last one of a log) is read once at its
// end, the window's part before the minute counting as silence. A minute of
// digital silence (every sample 0) has every level nullopt.
//
// The file is read in blocks of at most 100 ms, so the memory used is the same
// whatever the log's length, and a scan goes step by step so that its caller
// can do other work between steps or abandon it. A file cut short, or whose
// header claims more audio than it holds, gives the minutes of the audio that
// is there; a file that is not audio fails with a reason.

#include "archive/ArchiveIndex.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace archive {

class LoudnessScan {
public:
    // Opens the file; each minute is given `logId` and starts at firstFrameUs
    // plus its minutes.
    LoudnessScan(const std::string& path, std::int64_t logId, std::int64_t firstFrameUs);
    ~LoudnessScan();
    LoudnessScan(const LoudnessScan&) = delete;
    LoudnessScan& operator=(const LoudnessScan&) = delete;

    // Measures at most `frames` more frames; false once the audio has ended or
    // the scan has failed.
    bool step(std::int64_t frames);
    bool failed() const { return !problem_.empty(); }
    // Why the scan failed: "cannot be read as audio: ..."; "" otherwise.
    const std::string& problem() const { return problem_; }
    // The minutes measured so far; every minute of the log once step() has
    // returned false without failing.
    const std::vector<MinuteLevels>& minutes() const { return minutes_; }

private:
    struct Reader;
    void finishMinute();
    std::unique_ptr<Reader> reader_;
    std::int64_t logId_;
    std::int64_t firstFrameUs_;
    std::vector<MinuteLevels> minutes_;
    std::string problem_;
};

// The whole file at once. nullopt when it cannot be read (with `problem` set,
// when given) or when `cancelled` says so between blocks.
std::optional<std::vector<MinuteLevels>> scanLoudness(const std::string& path, std::int64_t logId,
                                                      std::int64_t firstFrameUs,
                                                      const std::function<bool()>& cancelled = {},
                                                      std::string* problem = nullptr);

} // namespace archive
