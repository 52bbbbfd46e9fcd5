#pragma once
// Following the catalogue: the index made to agree with the logs that are on
// the drives, whoever put them there or took them away.
//   - A listed log the index does not know (by its path, or by its file's
//     device and inode) is added from its name and header (LogFromFile.h:
//     TimePrecision::Second, ending Unknown), with a "log-added" event.
//   - A known file listed under another path (renamed or moved behind the
//     program's back) keeps its row, which follows it: "log-renamed", the old
//     name in the detail. A row still recording (its log's finished name not
//     yet told) follows without an event: that rename is the program's own.
//   - A present row that is not listed and whose file is gone from its folder
//     is marked gone: "log-gone". A row whose folder is not there (a drive not
//     mounted) is left as it is, to be found again when the drive is back.
// Running it twice over the same list changes nothing the second time.

#include "archive/ArchiveIndex.h"
#include "archive/IndexWriter.h"

#include <cstdint>
#include <vector>

namespace archive {

struct SyncResult {
    bool ok = true;                 // false: a call on the index failed (its problem() says why)
    std::vector<std::int64_t> added; // rows added: their loudness is still to be measured
    int renamed = 0;
    int gone = 0;
};

SyncResult syncCatalogue(ArchiveIndex& index, const std::vector<ListedLog>& logs, std::int64_t nowUs);

} // namespace archive
