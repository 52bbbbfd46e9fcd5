// The logs a clip may take audio from, each with what the index knows of it.

#include "archive/clip/ClipSources.h"

#include "archive/LogFromFile.h"
#include "core/GoodDrives.h"
#include "core/ProgramState.h"
#include "core/SettingsKeys.h"
#include "library/catalog/LogCatalog.h"
#include "library/catalog/LogName.h"

#include <optional>
#include <set>

namespace clip {
namespace {

// The index's row of this very file: found by its path, or by its identity
// when it was renamed since; used only when its format and frames are the
// header's now (a file rewritten in place is not the log the row describes).
std::optional<archive::IndexedLog> rowOf(archive::ArchiveIndex& index, const archive::IndexedLog& file)
{
    std::optional<archive::IndexedLog> row = index.logAtPath(file.nativePath);
    if (!row || (row->fileInode != 0 && (row->fileDevice != file.fileDevice || row->fileInode != file.fileInode)))
        row = index.logOfFile(file.fileDevice, file.fileInode);
    if (!row || row->frames != file.frames || row->samplesPerSec != file.samplesPerSec
        || row->channels != file.channels || row->bitsPerSample != file.bitsPerSample)
        return std::nullopt;
    row->drive = file.drive;
    row->nativePath = file.nativePath;
    row->name = file.name;
    row->present = true;
    return row;
}

// How far a log's name may be from its audio's true time: a clock set wrong
// by hours, the hour repeated at the end of summer time, a log that ran longer
// than its name's end says.
constexpr std::int64_t kNameSlackUs = 24LL * 3600 * 1'000'000;

bool nameMayMeet(const std::string& name, std::int64_t fromUs, std::int64_t toUs)
{
    const std::optional<std::int64_t> start = archive::startUsFromName(name);
    if (!start)
        return true;
    const std::int64_t length = (library::LogName::parse(name).lengthSeconds() + 1) * 1'000'000LL;
    return *start + length + kNameSlackUs > fromUs && *start - kNameSlackUs < toUs;
}

} // namespace

ClipSources findClipSources(settings::SettingsStore& settings, drives::DriveService& drives,
                            archive::ArchiveIndex* index, std::int64_t fromUs, std::int64_t toUs)
{
    ClipSources sources;
    core::ProgramState state;
    state.goodDrives =
        core::goodDrivesOf(settings.getAllSettings(core::keys::kGoodDrives), core::eligibleDrives(drives)).drives;
    if (!library::BuildLogCatalog(state, drives))
        return sources;

    if (index && !index->isOpen()) {
        // The index's problem names it ("the archive index PATH: ...").
        sources.warnings.push_back(index->problem() + "; times are taken from the logs' names");
        index = nullptr;
    }
    const bool wholeArchive = fromUs == INT64_MIN && toUs == INT64_MAX;
    std::set<std::string> indexedInRange;
    if (index && !wholeArchive)
        for (const archive::IndexedLog& row : index->logsBetween(fromUs, toUs))
            indexedInRange.insert(row.nativePath);
    bool indexFailed = false;
    for (const core::LogEntry& entry : state.logCatalog) {
        const std::optional<std::filesystem::path> native = drives.nativePath(entry.path);
        if (!native)
            continue;
        if (!wholeArchive && !nameMayMeet(entry.name, fromUs, toUs) && !indexedInRange.contains(native->string()))
            continue;
        archive::FileLog file = archive::logFromFile(entry.drive, native->string());
        if (!file.ok) {
            sources.warnings.push_back(entry.path + " " + file.problem + "; left out");
            continue;
        }
        std::optional<archive::IndexedLog> row;
        if (index) {
            row = rowOf(*index, file.log);
            if (!row && !index->problem().empty() && !indexFailed) {
                indexFailed = true;
                sources.warnings.push_back("the archive index at " + index->path() + " failed: " + index->problem() +
                                           "; times of the logs it did not give are taken from their names");
            }
        }
        sources.logs.push_back(row ? *row : file.log);
    }
    return sources;
}

ClipSources findIndexedClipSources(archive::ArchiveIndex& index, std::int64_t fromUs, std::int64_t toUs)
{
    ClipSources sources;
    const auto failed = [&] {
        sources.warnings.push_back("the archive index at " + index.path() + " failed: " + index.problem());
    };
    const std::vector<archive::IndexedLog> rows = index.logsBetween(fromUs, toUs);
    if (!index.problem().empty()) {
        failed();
        return sources;
    }
    // Two rows may name one path (a log found again under a new row); the
    // file is one log, as the folder's listing gives it once.
    std::set<std::string> taken;
    for (const archive::IndexedLog& listed : rows) {
        if (!taken.insert(listed.nativePath).second)
            continue;
        const archive::FileLog file = archive::logFromFile(listed.drive, listed.nativePath);
        if (!file.ok)
            continue;
        std::optional<archive::IndexedLog> row = rowOf(index, file.log);
        if (!index.problem().empty()) {
            failed();
            sources.logs.clear();
            return sources;
        }
        if (row)
            sources.logs.push_back(std::move(*row));
    }
    return sources;
}

} // namespace clip
