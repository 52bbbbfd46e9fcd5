#pragma once
// The clip engine: the audio of any time range as one file, taken from the logs
// that cover it. veldoran-clip, the program's "Save Clip..." and any other
// door parse their own input and call this; none cuts audio itself.
//
// What a clip holds: exactly the frames whose times fall in [from, to), taken
// from the logs that cover them, joined without a frame lost or repeated at
// the log boundaries (logs of one chain are placed by their chain's frame
// numbers, never by rounded times). Where no log covers part of the range,
// that part is digital silence of its exact length, and it is one gap. Logs of
// different formats in one range: the clip takes the highest rate, the highest
// bits and the most channels among the logs it uses, and converts the others
// (libsoxr for the rate; 8-bit to 16-bit and mono to both channels exactly).
//
// Nothing of the archive is ever written. A log that cannot be read where the
// plan needs it (gone meanwhile, truncated, a header that says more than the
// file holds) gives silence for what is missing, reported as a gap with the
// reason; the clip goes on.
//
// Memory stays flat whatever the range's length: the audio is read, converted
// and written in blocks.

#include "archive/ArchiveIndex.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace clip {

struct ClipFormat {
    int samplesPerSec = 0;
    int bitsPerSample = 0;
    int channels = 0;
    friend bool operator==(const ClipFormat&, const ClipFormat&) = default;
};

enum class OutputFormat { Wav, Flac };

struct ClipGap {
    std::int64_t fromUs = 0;
    std::int64_t toUs = 0;
    std::string why; // "no log", "270102143000  - 143100.wav is shorter than its header says"
};

// One stretch of the output: frames of one log, or silence.
struct ClipPiece {
    int log = -1;               // index into ClipPlan::logs; -1: silence
    std::int64_t logFrame = 0;  // the log's first frame taken (in its own rate)
    std::int64_t frames = 0;    // output frames
};

struct ClipPlan {
    std::int64_t fromUs = 0;
    std::int64_t toUs = 0;
    ClipFormat format;               // the output's
    std::int64_t frames = 0;         // the output's, every piece's summed
    std::vector<archive::IndexedLog> logs; // the logs it takes audio from, in order
    std::vector<ClipPiece> pieces;   // in output order, covering [from, to)
    std::vector<ClipGap> gaps;       // silences, as planned
    bool empty() const { return logs.empty(); } // no log covers the range
};

// The plan of [fromUs, toUs) over `logs` (any order; only present ones count).
// Where two logs overlap in time (clocks, a copy), the one recorded first keeps
// its frames. A range with no log in it gives a plan with no logs and one gap.
ClipPlan planClip(std::vector<archive::IndexedLog> logs, std::int64_t fromUs, std::int64_t toUs);

struct ClipResult {
    bool ok = false;
    std::string error;               // why not ok, in words
    std::int64_t frames = 0;         // written
    std::vector<ClipGap> gaps;       // as planned, and those met while reading
};

struct ClipTarget {
    OutputFormat format = OutputFormat::Wav;
    // A file: written under a temporary name beside it and renamed when
    // complete, so that a failed clip leaves no half file. Empty with fd set:
    // streamed to that descriptor (standard output for "-").
    std::string path;
    int fd = -1;
};

// Writes the plan's audio. WAV carries a LIST/INFO chunk with the range and the
// source logs; FLAC (libsndfile) carries the same as Vorbis comments. A WAV that
// would pass the 4 GiB a RIFF file can describe is refused before a byte is
// written. `progress` is called now and then with the fraction done; returning
// false cancels (no file left).
ClipResult writeClip(const ClipPlan& plan, const ClipTarget& target,
                     const std::function<bool(double)>& progress = {});

} // namespace clip
