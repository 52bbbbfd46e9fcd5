// Making the index agree with the catalogue.

#include "archive/IndexSync.h"

#include "archive/LogFromFile.h"
#include "platform/debug/DebugOutput.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>

namespace archive {
namespace {

// Tells a file taken from its folder from a folder that is itself away, as with a drive not
// mounted. An error while asking counts as not there, which leaves the row as it is.
bool folderIsThere(const std::string& nativePath)
{
    std::error_code ignored;
    return std::filesystem::is_directory(std::filesystem::path(nativePath).parent_path(), ignored);
}

// The drive and path are copied into the event, so it still tells where the log was after the row
// has moved on. The log's id must be set before this is called.
ArchiveEvent eventOf(const char* kind, const IndexedLog& log, std::int64_t nowUs, std::string detail = {})
{
    ArchiveEvent event;
    event.timeUs = nowUs;
    event.kind = kind;
    event.logId = log.id;
    event.drive = log.drive;
    event.log = log.nativePath;
    event.detail = std::move(detail);
    return event;
}

SyncResult failed()
{
    SyncResult result;
    result.ok = false;
    return result;
}

// A read that found nothing may have failed: the index says which.
bool readFailed(const ArchiveIndex& index) { return index.failure() != ArchiveIndex::Failure::None; }

// Kept ends the work on a listed log, NotKnown sends takeListed on to look for the file under
// another path, and Failed stops the whole sync.
enum class Known { Kept, NotKnown, Failed };

// The row at a listed log's path, kept when it is of this file; a row of
// another file under that name is of one that has gone.
Known keepKnown(ArchiveIndex& index, const ListedLog& listed, const FileIdentity& identity, std::int64_t nowUs,
                SyncResult& result)
{
    std::optional<IndexedLog> known = index.logAtPath(listed.nativePath);
    if (!known)
        return readFailed(index) ? Known::Failed : Known::NotKnown;
    // Inode 0 marks a row whose file identity was never stored; it cannot be shown to be of
    // another file, so it goes on to take this one's. A row with device 5, inode 10 whose path now
    // holds device 5, inode 11 is marked gone, and the new file is handled as not known.
    if (known->fileInode != 0 && (known->fileDevice != identity.device || known->fileInode != identity.inode)) {
        if (!index.markGone(known->id) || index.addEvent(eventOf("log-gone", *known, nowUs)) == 0)
            return Known::Failed;
        ++result.gone;
        return Known::NotKnown;
    }
    // A row made without its file's identity or drive takes them now.
    if (known->fileInode == 0 || known->drive != listed.drive) {
        // A row that already agrees never gets here, so a repeated list writes nothing for it.
        known->fileDevice = identity.device;
        known->fileInode = identity.inode;
        known->drive = listed.drive;
        if (!index.updateLog(*known))
            return Known::Failed;
    }
    return Known::Kept;
}

bool byPath(const ListedLog& a, const ListedLog& b) { return a.nativePath < b.nativePath; }

// A binary search, so `sorted` must be in byPath's order. Half a million paths take about 19
// comparisons each; an empty list gives false.
bool isListed(const std::vector<ListedLog>& sorted, const std::string& nativePath)
{
    const auto at = std::lower_bound(sorted.begin(), sorted.end(), nativePath,
                                     [](const ListedLog& log, const std::string& path) { return log.nativePath < path; });
    return at != sorted.end() && at->nativePath == nativePath;
}

// A listed log's row: kept, followed from another path, or added.
bool takeListed(ArchiveIndex& index, const ListedLog& listed, std::int64_t nowUs, SyncResult& result)
{
    const std::optional<FileIdentity> identity = fileIdentity(listed.nativePath);
    if (!identity)
        return true; // gone since it was listed: the next list shows it
    const Known known = keepKnown(index, listed, *identity, nowUs, result);
    if (known != Known::NotKnown)
        return known == Known::Kept;
    // Asked only after the path has given no row of this file: a hit here means the same file was
    // known under another path.
    std::optional<IndexedLog> moved = index.logOfFile(identity->device, identity->inode);
    if (!moved && readFailed(index))
        return false;
    if (moved) {
        // Copied before the path is overwritten, because the event's detail has to name the old
        // one.
        const std::string from = moved->nativePath;
        moved->drive = listed.drive;
        moved->nativePath = listed.nativePath;
        moved->name = fileNameOf(listed.nativePath);
        if (!index.updateLog(*moved))
            return false;
        if (moved->ending != LogEnding::Recording) {
            if (index.addEvent(eventOf("log-renamed", *moved, nowUs, "from " + from)) == 0)
                return false;
            ++result.renamed;
        }
        return true;
    }
    FileLog found = logFromFile(listed.drive, listed.nativePath);
    // A file that cannot be taken as a log is no failure of the index, so the rest of the list
    // goes on. Its path still enters last_, so it is not tried again until it leaves the list and
    // returns, or until the next whole comparison.
    if (!found.ok) {
        debug::write("Archive index: " + listed.nativePath + " is not added: it " + found.problem + "\n",
                     debug::Priority::Warning);
        return true;
    }
    // addLog gives 0 on failure. The new id must be in the log before eventOf copies it, which the
    // order of the || ensures.
    found.log.id = index.addLog(found.log);
    if (found.log.id == 0 || index.addEvent(eventOf("log-added", found.log, nowUs)) == 0)
        return false;
    result.added.push_back(found.log.id);
    return true;
}

// A present row that is not listed: gone when its folder is there without it.
bool checkUnlisted(ArchiveIndex& index, std::int64_t id, const std::string& nativePath, std::int64_t nowUs,
                   SyncResult& result)
{
    // The row is left alone in two cases: the folder is away, or the file is still there though
    // the list lacks it. Only a folder without the file makes the log gone.
    if (!folderIsThere(nativePath) || fileIdentity(nativePath))
        return true;
    const std::optional<IndexedLog> log = index.log(id);
    // A row that has vanished since it was collected needs no marking; only a failed read stops
    // the sync.
    if (!log)
        return !readFailed(index);
    if (!index.markGone(log->id) || index.addEvent(eventOf("log-gone", *log, nowUs)) == 0)
        return false;
    ++result.gone;
    return true;
}

// The present rows not in `sorted`, as (id, path), read one at a time.
bool presentRowsNotListed(const std::string& databasePath, const std::vector<ListedLog>& sorted,
                          std::vector<std::pair<std::int64_t, std::string>>& unlisted)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite may hand out a connection even when opening fails, and it must be closed all the
        // same; closing a null one does nothing.
        sqlite3_close(db);
        return false;
    }
    // A lock held by another connection is waited out for up to half a second; after that the step
    // fails and the function returns false.
    sqlite3_busy_timeout(db, 500);
    sqlite3_stmt* rows = nullptr;
    bool done = sqlite3_prepare_v2(db, "SELECT id, native_path FROM logs WHERE present", -1, &rows, nullptr)
                == SQLITE_OK;
    int step = SQLITE_DONE;
    // `done` is tested first, so a statement that was not prepared is never stepped.
    while (done && (step = sqlite3_step(rows)) == SQLITE_ROW) {
        // SQLite's text is valid only until the next step, so emplace_back copies it into a string
        // at once.
        const char* path = reinterpret_cast<const char*>(sqlite3_column_text(rows, 1));
        if (path != nullptr && !isListed(sorted, path))
            unlisted.emplace_back(sqlite3_column_int64(rows, 0), path);
    }
    // The loop also ends on an error such as a lock. A list cut short must not pass as complete,
    // or the rows after the break would go unchecked until the next whole comparison.
    done = done && step == SQLITE_DONE;
    // The statement has to go before its connection: sqlite3_close refuses to close while one is
    // open.
    sqlite3_finalize(rows);
    sqlite3_close(db);
    return done;
}

} // namespace

// Listed logs are taken before missing ones are judged, and that order matters. When a.wav has
// become b.wav, taking b.wav moves the row there first; a.wav then finds no row and is not
// reported as gone.
SyncResult CatalogueSync::sync(ArchiveIndex& index, std::vector<ListedLog> logs, std::int64_t nowUs)
{
    // Sorted for three uses: unique drops only neighbours, isListed searches by halves, and the
    // list becomes last_, which the next call searches in turn.
    std::sort(logs.begin(), logs.end(), byPath);
    logs.erase(std::unique(logs.begin(), logs.end(),
                           [](const ListedLog& a, const ListedLog& b) { return a.nativePath == b.nativePath; }),
               logs.end());
    SyncResult result;
    std::vector<std::pair<std::int64_t, std::string>> unlisted;
    if (whole_) {
        for (const ListedLog& listed : logs)
            if (!takeListed(index, listed, nowUs, result))
                return failed();
        if (!presentRowsNotListed(index.path(), logs, unlisted)) {
            debug::write("Archive index: " + index.path() + " cannot be read to compare it with the log list\n",
                         debug::Priority::Warning);
            return failed();
        }
    } else {
        // What came since the last list, then what went.
        for (const ListedLog& listed : logs)
            if (!isListed(last_, listed.nativePath) && !takeListed(index, listed, nowUs, result))
                return failed();
        // A path that has left the list is only a candidate; checkUnlisted decides with a look at
        // the disk.
        for (const ListedLog& earlier : last_) {
            if (isListed(logs, earlier.nativePath))
                continue;
            const std::optional<IndexedLog> row = index.logAtPath(earlier.nativePath);
            if (!row && readFailed(index))
                return failed();
            if (row)
                unlisted.emplace_back(row->id, row->nativePath);
        }
    }
    // The candidates are collected first and marked afterwards, so in a whole comparison the
    // reading connection is already closed when these writes begin.
    for (const auto& [id, nativePath] : unlisted)
        if (!checkUnlisted(index, id, nativePath, nowUs, result))
            return failed();
    // Reached only when nothing failed. A failed call returns earlier and leaves last_ and whole_
    // as they were, so the next call meets the same differences again.
    last_ = std::move(logs);
    hasList_ = true;
    whole_ = false;
    return result;
}

} // namespace archive
