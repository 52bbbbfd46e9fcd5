// Taking the logs to measure in turn, and writing their minutes.

#include "archive/LoudnessQueue.h"

#include "archive/WorkerPriority.h"
#include "platform/debug/DebugOutput.h"

namespace archive {
namespace {

// Measures logs slice by slice and writes their minutes to the index. Each step goes on with the
// scan in hand or begins one for the log nextLog picks, and finish stores the result once the scan
// has no more to read. tried_ keeps a log from being picked twice, and lookForMissing_ tells
// whether the index is still to be asked for more.
constexpr std::int64_t kUsPerMinute = 60'000'000;

} // namespace

void LoudnessQueue::indexOpened()
{
    lookForMissing_ = true;
    tried_.clear();
}

void LoudnessQueue::indexClosed()
{
    queue_.clear();
    tried_.clear();
    lookForMissing_ = false;
    scan_.reset();
}

std::int64_t LoudnessQueue::nextLog(ArchiveIndex& index)
{
    while (!queue_.empty()) {
        const std::int64_t id = queue_.front();
        queue_.pop_front();
        if (tried_.count(id) == 0)
            return id;
    }
    // With 40 logs tried, 56 rows are asked for, so at least 16 places remain for untried ones.
    if (lookForMissing_) {
        // Enough rows to pass those tried already.
        for (const IndexedLog& log : index.logsWithoutLoudness(static_cast<int>(tried_.size()) + 16))
            if (tried_.count(log.id) == 0)
                return log.id;
        lookForMissing_ = false;
    }
    return 0;
}

bool LoudnessQueue::step(ArchiveIndex& index, std::int64_t frames)
{
    if (scan_ == nullptr) {
        const std::int64_t id = nextLog(index);
        if (id == 0)
            return index.failure() == ArchiveIndex::Failure::None;
        // Marked before the row is looked at, so that a log passed over below is not picked again
        // at once.
        tried_.insert(id);
        const std::optional<IndexedLog> log = index.log(id);
        if (!log || !log->present || log->ending == LogEnding::Recording)
            return index.failure() == ArchiveIndex::Failure::None;
        scanned_ = id;
        scan_ = std::make_unique<LoudnessScan>(log->nativePath, id, log->firstFrameUs);
    }
    // Reading audio waits for an idle disk; the index's writes do not.
    ioPriorityIdle();
    const bool more = scan_->step(frames);
    ioPriorityLow();
    return more || finish(index);
}

bool LoudnessQueue::finish(ArchiveIndex& index)
{
    // Moved out first, so that every return leaves scan_ null and the next step begins another
    // log.
    const std::unique_ptr<LoudnessScan> scan = std::move(scan_);
    const std::optional<IndexedLog> log = index.log(scanned_);
    if (!log || !log->present)
        return index.failure() == ArchiveIndex::Failure::None;
    if (scan->failed()) {
        const debug::RepeatLimit::Scope held(lines_);
        debug::write("Archive index: the loudness of " + log->nativePath + " is not measured: it " + scan->problem()
                         + "\n",
                     debug::Priority::Warning);
        return true;
    }
    std::vector<MinuteLevels> minutes = scan->minutes();
    // Minutes count from the first frame, not the clock: minute 2 starts 120,000,000 microseconds
    // after it.
    for (MinuteLevels& minute : minutes)
        minute.startUs = log->firstFrameUs + std::int64_t{minute.minute} * kUsPerMinute;
    if (index.replaceMinutes(scanned_, minutes))
        return true;
    // The file's state is tried again with the file; a refusal is not.
    if (index.failure() != ArchiveIndex::Failure::None) {
        tried_.erase(scanned_);
        lookForMissing_ = true;
    }
    return false;
}

} // namespace archive
