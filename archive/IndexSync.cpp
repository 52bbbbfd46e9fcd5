// Making the index agree with the catalogue.

#include "archive/IndexSync.h"

#include "archive/LogFromFile.h"
#include "platform/debug/DebugOutput.h"

#include <filesystem>
#include <set>

namespace archive {
namespace {

bool folderIsThere(const std::string& nativePath)
{
    std::error_code ignored;
    return std::filesystem::is_directory(std::filesystem::path(nativePath).parent_path(), ignored);
}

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

enum class Known { Kept, NotKnown, Failed };

// The row at a listed log's path, kept when it is of this file; a row of
// another file under that name is of one that has gone.
Known keepKnown(ArchiveIndex& index, const ListedLog& listed, const FileIdentity& identity, std::int64_t nowUs,
                SyncResult& result)
{
    std::optional<IndexedLog> known = index.logAtPath(listed.nativePath);
    if (!known)
        return readFailed(index) ? Known::Failed : Known::NotKnown;
    if (known->fileInode != 0 && (known->fileDevice != identity.device || known->fileInode != identity.inode)) {
        if (!index.markGone(known->id) || index.addEvent(eventOf("log-gone", *known, nowUs)) == 0)
            return Known::Failed;
        ++result.gone;
        return Known::NotKnown;
    }
    // A row made without its file's identity or drive takes them now.
    if (known->fileInode == 0 || known->drive != listed.drive) {
        known->fileDevice = identity.device;
        known->fileInode = identity.inode;
        known->drive = listed.drive;
        if (!index.updateLog(*known))
            return Known::Failed;
    }
    return Known::Kept;
}

} // namespace

SyncResult syncCatalogue(ArchiveIndex& index, const std::vector<ListedLog>& logs, std::int64_t nowUs)
{
    SyncResult result;
    std::set<std::string> listed;
    for (const ListedLog& listedLog : logs) {
        listed.insert(listedLog.nativePath);
        const std::optional<FileIdentity> identity = fileIdentity(listedLog.nativePath);
        if (!identity)
            continue; // gone since it was listed: the next list shows it
        const Known known = keepKnown(index, listedLog, *identity, nowUs, result);
        if (known == Known::Failed)
            return failed();
        if (known == Known::Kept)
            continue;
        std::optional<IndexedLog> moved = index.logOfFile(identity->device, identity->inode);
        if (!moved && readFailed(index))
            return failed();
        if (moved) {
            const std::string from = moved->nativePath;
            moved->drive = listedLog.drive;
            moved->nativePath = listedLog.nativePath;
            moved->name = fileNameOf(listedLog.nativePath);
            if (!index.updateLog(*moved))
                return failed();
            if (moved->ending != LogEnding::Recording) {
                if (index.addEvent(eventOf("log-renamed", *moved, nowUs, "from " + from)) == 0)
                    return failed();
                ++result.renamed;
            }
            continue;
        }
        FileLog found = logFromFile(listedLog.drive, listedLog.nativePath);
        if (!found.ok) {
            debug::write("Archive index: " + listedLog.nativePath + " is not added: it " + found.problem + "\n",
                         debug::Priority::Warning);
            continue;
        }
        found.log.id = index.addLog(found.log);
        if (found.log.id == 0 || index.addEvent(eventOf("log-added", found.log, nowUs)) == 0)
            return failed();
        result.added.push_back(found.log.id);
    }
    const std::vector<IndexedLog> present = index.presentLogs();
    if (readFailed(index))
        return failed();
    for (const IndexedLog& log : present) {
        if (listed.count(log.nativePath) != 0 || !folderIsThere(log.nativePath) || fileIdentity(log.nativePath))
            continue;
        if (!index.markGone(log.id) || index.addEvent(eventOf("log-gone", log, nowUs)) == 0)
            return failed();
        ++result.gone;
    }
    return result;
}

} // namespace archive
