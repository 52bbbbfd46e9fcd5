#pragma once
// Following the catalogue: the index made to agree with the logs that are on
// the drives, whoever put them there or took them away.
//   - A listed log the index does not know (by its path, or by its file's
//     device and inode) is added from its name and header (LogFromFile.h:
//     TimePrecision::Second, ending Unknown), with a "log-added" event.
//   - A known file listed under another path (renamed or moved behind the
//     program's back) keeps its row, which follows it: "log-renamed", the old
//     path in the detail. A row still recording (its log's finished name not
//     yet told) follows without an event: that rename is the program's own.
//   - A present row that is not listed and whose file is gone from its folder
//     is marked gone: "log-gone". A row whose folder is not there (a drive not
//     mounted) is left as it is, to be found again when the drive is back.
//
// A list comes with every rollover, and a year of one-minute logs is half a
// million of them: only what changed since the last list is looked at (the
// paths that came and those that went). The first list, and the first after
// a new database file or a failed call, is compared with the whole index
// instead; its present rows are read one at a time on a read-only connection
// of its own, so the memory used is that of the list. Running a list twice
// changes nothing the second time. A file replaced under a listed name
// between two lists is seen at the next whole comparison.

#include "archive/ArchiveIndex.h"
#include "archive/IndexWriter.h"

#include <cstdint>
#include <vector>

namespace archive {

struct SyncResult {
    bool ok = true;                  // false: a call on the index failed (its failure() says why)
    std::vector<std::int64_t> added; // rows added: their loudness is still to be measured
    int renamed = 0;
    int gone = 0;
};

class CatalogueSync {
public:
    SyncResult sync(ArchiveIndex& index, std::vector<ListedLog> logs, std::int64_t nowUs);
    // The next list is compared with the whole index (a new file was begun).
    void compareWhole() { whole_ = true; }
    // The last list taken, by path: what a new file is filled from.
    const std::vector<ListedLog>& lastList() const { return last_; }
    bool hasList() const { return hasList_; }

private:
    std::vector<ListedLog> last_; // sorted by path
    bool hasList_ = false;
    bool whole_ = true;
};

} // namespace archive
