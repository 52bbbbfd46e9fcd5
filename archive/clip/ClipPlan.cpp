// The plan of a clip: which output frames come from which log, and where
// silence goes.
//
// Output frames sit on one grid: frame k is at gridOrigin + (gridFrame + k) /
// rate, the grid being the frames of the first log at the output's rate that
// the range meets (so that a clip within one chain holds exactly its frames
// whose times fall in [from, to)). A log is placed on the grid from its chain's
// frame numbers: every log of one chain shares the chain's origin, and
// consecutive logs of it meet on the grid without a frame between them or in
// common, whatever their times rounded to the microsecond say. A log of another
// chain lands within a frame of its true time.
//
// All of it is integer arithmetic in 128 bits: microseconds times two rates
// reach 10^26 for ranges of decades, and nothing is rounded except where a
// frame boundary must be chosen.

#include "archive/clip/ClipEngine.h"

#include <algorithm>

namespace clip {
namespace {

using Wide = __int128;
constexpr Wide kMicros = 1'000'000;

std::int64_t ceilDiv(Wide num, Wide den)
{
    Wide q = num / den;
    if (num % den > 0)
        ++q;
    return static_cast<std::int64_t>(q);
}

std::int64_t floorDiv(Wide num, Wide den)
{
    Wide q = num / den;
    if (num % den < 0)
        --q;
    return static_cast<std::int64_t>(q);
}

// A log on the chain it belongs to (a log of no chain is a chain of its own).
struct ChainPlace {
    std::int64_t originUs = 0;
    std::int64_t frame = 0;
};

ChainPlace placeOf(const archive::IndexedLog& log)
{
    if (log.chain != 0)
        return {log.chainOriginUs, log.chainFrame};
    return {log.firstFrameUs, 0};
}

// Its audio's span in microseconds, its last frame's end rounded up.
std::int64_t startUs(const archive::IndexedLog& log)
{
    const ChainPlace at = placeOf(log);
    return at.originUs + floorDiv(Wide{at.frame} * kMicros, log.samplesPerSec);
}

std::int64_t endUs(const archive::IndexedLog& log)
{
    const ChainPlace at = placeOf(log);
    return at.originUs + ceilDiv(Wide{at.frame + log.frames} * kMicros, log.samplesPerSec);
}

struct Grid {
    std::int64_t originUs = 0;
    std::int64_t firstFrame = 0; // the grid frame of output frame 0
    int rate = 0;

    // The first output frame at or after frame `chainFrame` of a chain whose
    // frame 0 is at `originUs`, at `logRate`.
    std::int64_t outputFrameOf(std::int64_t originUs, std::int64_t chainFrame, int logRate) const
    {
        const Wide num = Wide{originUs - this->originUs} * rate * logRate + Wide{chainFrame} * rate * kMicros
                         - Wide{firstFrame} * kMicros * logRate;
        return ceilDiv(num, kMicros * logRate);
    }

    std::int64_t timeUs(std::int64_t k) const
    {
        return originUs + floorDiv(Wide{firstFrame + k} * kMicros + rate / 2, rate);
    }
};

struct Placed {
    std::size_t log = 0;
    std::int64_t first = 0; // output frames [first, end)
    std::int64_t end = 0;
    std::int64_t startUs = 0;
};

void addSilence(ClipPlan& plan, const Grid& grid, std::int64_t from, std::int64_t to)
{
    if (to <= from)
        return;
    plan.pieces.push_back({-1, 0, to - from});
    const std::int64_t gapFrom = from == 0 ? plan.fromUs : grid.timeUs(from);
    const std::int64_t gapTo = to == plan.frames ? plan.toUs : grid.timeUs(to);
    plan.gaps.push_back({gapFrom, gapTo, "no log"});
}

} // namespace

ClipPlan planClip(std::vector<archive::IndexedLog> logs, std::int64_t fromUs, std::int64_t toUs)
{
    ClipPlan plan;
    plan.fromUs = fromUs;
    plan.toUs = toUs;
    if (toUs <= fromUs)
        return plan;

    // The logs that meet the range, in the order they were recorded: the
    // first recorded keeps its frames where two overlap.
    std::erase_if(logs, [&](const archive::IndexedLog& log) {
        return !log.present || log.samplesPerSec <= 0 || log.channels <= 0 || log.bitsPerSample <= 0
               || log.frames <= 0 || endUs(log) <= fromUs || startUs(log) >= toUs;
    });
    std::stable_sort(logs.begin(), logs.end(), [](const archive::IndexedLog& a, const archive::IndexedLog& b) {
        return startUs(a) < startUs(b);
    });
    if (logs.empty()) {
        plan.gaps.push_back({fromUs, toUs, "no log"});
        return plan;
    }
    for (const archive::IndexedLog& log : logs) {
        plan.format.samplesPerSec = std::max(plan.format.samplesPerSec, log.samplesPerSec);
        plan.format.bitsPerSample = std::max(plan.format.bitsPerSample, log.bitsPerSample);
        plan.format.channels = std::max(plan.format.channels, log.channels);
    }

    Grid grid;
    grid.rate = plan.format.samplesPerSec;
    const archive::IndexedLog& reference = *std::find_if(
        logs.begin(), logs.end(), [&](const archive::IndexedLog& log) { return log.samplesPerSec == grid.rate; });
    grid.originUs = placeOf(reference).originUs;
    grid.firstFrame = ceilDiv(Wide{fromUs - grid.originUs} * grid.rate, kMicros);
    plan.frames = ceilDiv(Wide{toUs - grid.originUs} * grid.rate, kMicros) - grid.firstFrame;

    std::vector<Placed> placed;
    for (std::size_t i = 0; i < logs.size(); ++i) {
        const ChainPlace at = placeOf(logs[i]);
        const int rate = logs[i].samplesPerSec;
        const std::int64_t first = grid.outputFrameOf(at.originUs, at.frame, rate);
        const std::int64_t end = grid.outputFrameOf(at.originUs, at.frame + logs[i].frames, rate);
        placed.push_back({i, first, end, startUs(logs[i])});
    }
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.first != b.first ? a.first < b.first : a.startUs < b.startUs;
    });

    std::vector<int> used(logs.size(), -1);
    std::int64_t cursor = 0;
    for (const Placed& p : placed) {
        const std::int64_t first = std::max(p.first, cursor);
        const std::int64_t end = std::min(p.end, plan.frames);
        if (end <= first)
            continue;
        addSilence(plan, grid, cursor, first);
        if (used[p.log] < 0) {
            used[p.log] = static_cast<int>(plan.logs.size());
            plan.logs.push_back(logs[p.log]);
        }
        const int rate = logs[p.log].samplesPerSec;
        // At the output's rate a log's frames are the grid's one for one; a
        // log at another rate starts where the grid frame falls in it.
        const std::int64_t logFrame =
            rate == grid.rate ? first - p.first : floorDiv(Wide{first - p.first} * rate, grid.rate);
        if (!plan.pieces.empty() && plan.pieces.back().log == used[p.log] && rate == grid.rate
            && plan.pieces.back().logFrame + plan.pieces.back().frames == logFrame)
            plan.pieces.back().frames += end - first;
        else
            plan.pieces.push_back({used[p.log], logFrame, end - first});
        cursor = end;
    }
    addSilence(plan, grid, cursor, plan.frames);
    return plan;
}

} // namespace clip
