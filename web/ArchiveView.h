#pragma once
// The archive as one request of veldoran-web sees it: the index opened for
// reading (a fresh connection per request, so that no request waits for
// another and each sees the index as it is now), and, where the index cannot
// be read, the logs of the selected drives from their names, as veldoran-clip
// takes them. Nothing here writes anything: the settings and the drive map
// are read only, the index is opened in Mode::Read.
//
// One object is used by one thread at a time.

#include "archive/ArchiveIndex.h"
#include "archive/clip/ClipSources.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace web {

class ArchiveView {
public:
    ArchiveView();
    ~ArchiveView();
    ArchiveView(const ArchiveView&) = delete;
    ArchiveView& operator=(const ArchiveView&) = delete;

    archive::ArchiveIndex& index() { return index_; }
    bool indexOpen() const { return index_.isOpen(); }
    // "" when the index is open and its last call did not fail; else "the
    // archive index PATH cannot be read: WHY".
    std::string indexProblem() const;

    // The logs that may hold audio of [fromUs, toUs), for a clip, on the
    // drives selected now: from the index alone when it is open, else (or
    // when it fails on the way) from the log folders.
    clip::ClipSources clipSources(std::int64_t fromUs, std::int64_t toUs);
    // Every log of the selected drives, from the log folders (no index).
    std::vector<archive::IndexedLog> logsFromFolders(std::int64_t fromUs = INT64_MIN, std::int64_t toUs = INT64_MAX);

private:
    archive::ArchiveIndex index_;
};

} // namespace web
