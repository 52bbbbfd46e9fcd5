#pragma once
// The logs whose minutes the writer is still to measure, in the order it takes
// them: the logs just finished (or recovered), the latest first; then those the
// catalogue brought in; then any log the index holds without its minutes (after
// a crash, a scan abandoned at the program's end, a database begun anew). Each
// log is tried once per run of the program, so that a file that cannot be read
// is not read again and again; a write that failed is tried again.
//
// One log is measured at a time, step by step (LoudnessScan.h), so that the
// writer looks at its queue of writes between two steps. A log's minutes are
// written whole, in one call, with their times from the log's row as it is
// then (it may have become exact while it was measured). Used by the writer's
// worker thread only.

#include "archive/ArchiveIndex.h"
#include "archive/LoudnessScan.h"
#include "platform/debug/RepeatLimit.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <set>

namespace archive {

class LoudnessQueue {
public:
    void measureFirst(std::int64_t logId) { queue_.push_front(logId); }
    void measureLater(std::int64_t logId) { queue_.push_back(logId); }
    // The index is open (again): the logs it holds without minutes are looked for.
    void indexOpened();
    // The index is closed, or a new file was begun: nothing of the old one is kept.
    void indexClosed();

    bool hasWork() const { return scan_ != nullptr || !queue_.empty() || lookForMissing_; }
    // Measures a part of a log (`frames` at most), beginning the next log when
    // none is being measured; false when a call on the index failed (its
    // failure() says why).
    bool step(ArchiveIndex& index, std::int64_t frames);

private:
    std::int64_t nextLog(ArchiveIndex& index);
    bool finish(ArchiveIndex& index);

    std::deque<std::int64_t> queue_;
    std::set<std::int64_t> tried_;
    bool lookForMissing_ = false;
    std::int64_t scanned_ = 0; // the log of scan_
    std::unique_ptr<LoudnessScan> scan_;
    debug::RepeatLimit lines_;
};

} // namespace archive
