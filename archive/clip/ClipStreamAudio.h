#pragma once
// A plan's audio read from any of its output frames: the one place where a
// clip's pieces become audio, under every encoding of it (ClipStream's WAV
// bytes at any byte and its FLAC, writeClip's FLAC into a file that takes its
// totals at the end, both fed through encode()).
//
// Reading from a frame inside a piece: a piece at the clip's rate opens its
// log at the frame that the output frame takes (the piece moved on, its
// logFrame and frames with it); a resampled piece is run from its start and
// what comes before the frame is discarded, so that the resampler's output is
// that of the whole clip. A read that starts where the last one ended goes on
// in the log already open, and a resampled piece read further on goes on from
// where it is.
//
// Gaps: the plan's, and for each piece the earliest frame read so far from
// which its log did not give what the plan counts on (gone since the plan,
// shorter than its header says), to the piece's end; planned and met in
// order of their start, as writeClip reports them.
//
// Only reads the logs; one object is used by one thread at a time.

#include "archive/clip/ClipEngine.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace clip {

class ClipOutput;
class PieceAudio;

// Why the plan gives no clip in `format`, in writeClip's words ("no log covers
// the range", "the clip would be 5120 MiB, more than the 4 GiB ..."); "" when
// it gives one.
std::string clipProblem(const ClipPlan& plan, OutputFormat format);

class ClipStreamAudio {
public:
    // `plan` must outlive the object and stay as it is.
    explicit ClipStreamAudio(const ClipPlan& plan);
    ~ClipStreamAudio();
    ClipStreamAudio(const ClipStreamAudio&) = delete;
    ClipStreamAudio& operator=(const ClipStreamAudio&) = delete;

    // Up to `frames` output frames from `frame` on, all of one piece, as a WAV
    // clip's audio bytes (wavFrameBytes() a frame): a log in the clip's own
    // format as its file holds them, nothing decoded and encoded. How many
    // were given; 0 from the end of the clip on.
    std::int64_t readWav(std::int64_t frame, std::uint8_t* out, std::int64_t frames);
    // Likewise as 32-bit left-justified frames (PieceAudio's). One object is
    // read through one of readWav() and readFrames() only.
    std::int64_t readFrames(std::int64_t frame, std::int32_t* out, std::int64_t frames);

    // The next block of frames from `frame` on (as readFrames() gives them)
    // written to `output`: how many, 0 from the end on, -1 when the output
    // failed (its error() says why).
    std::int64_t encode(std::int64_t frame, ClipOutput& output);

    const std::vector<ClipGap>& gaps() const { return gaps_; }

private:
    struct Met {
        std::int64_t frame = 0; // output frame
        std::string why;
    };

    // Makes the piece holding `frame` the open one, at `frame`; the piece's
    // index.
    std::size_t openAt(std::int64_t frame);
    void noteMissing();

    const ClipPlan& plan_;
    std::vector<std::int64_t> starts_; // each piece's first output frame
    std::size_t piece_ = SIZE_MAX;     // the open piece; SIZE_MAX: none
    std::unique_ptr<PieceAudio> audio_; // its log; null for silence
    std::int64_t audioFrom_ = 0;       // the output frame audio_'s piece begins at
    std::int64_t next_ = 0;            // the output frame the open piece gives next
    std::vector<std::int32_t> block_;   // decoded or discarded frames
    std::vector<std::int32_t> encoded_; // frames for encode()
    std::vector<std::optional<Met>> met_; // by piece
    std::vector<ClipGap> gaps_;
};

} // namespace clip
