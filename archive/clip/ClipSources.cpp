// The logs a clip may take audio from, each with what the index knows of it.

#include "archive/clip/ClipSources.h"

#include "archive/LogFromFile.h"
#include "core/GoodDrives.h"
#include "core/LogCatalogStore.h"
#include "core/ProgramState.h"
#include "core/SettingsKeys.h"
#include "library/catalog/LogCatalog.h"
#include "library/catalog/LogName.h"
#include "platform/ascii/AsciiText.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace clip {
namespace {

// The row's format and frames are the header's now.
bool sameAudio(const archive::IndexedLog& row, const archive::IndexedLog& file)
{
    return row.frames == file.frames && row.samplesPerSec == file.samplesPerSec && row.channels == file.channels
           && row.bitsPerSample == file.bitsPerSample;
}

// The row is the one rowOf would find for the file: at the file's path, of
// its identity (or of none known), its audio the header's now.
bool sameLog(const archive::IndexedLog& row, const archive::IndexedLog& file)
{
    const bool sameFile = row.fileInode == 0 || (row.fileDevice == file.fileDevice && row.fileInode == file.fileInode);
    return row.present && row.nativePath == file.nativePath && sameFile && sameAudio(row, file);
}

// The index's row of this very file: found by its path, or by its identity
// when it was renamed since; used only when its format and frames are the
// header's now (a file rewritten in place is not the log the row describes).
std::optional<archive::IndexedLog> rowOf(archive::ArchiveIndex& index, const archive::IndexedLog& file)
{
    std::optional<archive::IndexedLog> row = index.logAtPath(file.nativePath);
    if (!row || (row->fileInode != 0 && (row->fileDevice != file.fileDevice || row->fileInode != file.fileInode)))
        row = index.logOfFile(file.fileDevice, file.fileInode);
    if (!row || !sameAudio(*row, file))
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

ClipSources findIndexedClipSources(settings::SettingsStore& settings, drives::DriveService& drives,
                                   archive::ArchiveIndex& index, std::int64_t fromUs, std::int64_t toUs)
{
    ClipSources sources;
    const auto failed = [&] {
        sources.warnings.push_back("the archive index at " + index.path() + " failed: " + index.problem());
        sources.logs.clear();
        return sources;
    };
    const std::vector<std::string> good =
        core::goodDrivesOf(settings.getAllSettings(core::keys::kGoodDrives), core::eligibleDrives(drives)).drives;
    const std::vector<archive::IndexedLog> rows = index.logsBetween(fromUs, toUs);
    if (!index.problem().empty())
        return failed();
    // A path that two rows name (a log found again under a new row) is taken
    // by rowOf, as findClipSources takes it: which row is the file's is for
    // the index to say, not the order of the range.
    std::map<std::string, int> rowsAtPath;
    for (const archive::IndexedLog& listed : rows)
        ++rowsAtPath[listed.nativePath];
    // The file is one log, as the folder's listing gives it once.
    std::set<std::string> taken;
    for (const archive::IndexedLog& listed : rows) {
        // The drive as the settings select it now, and the file where the
        // drive map puts that drive's log folder now; a name the folder's
        // listing would not give is not a log.
        const auto drive = std::find_if(good.begin(), good.end(), [&](const std::string& selected) {
            return ascii::equalNoCase(selected, listed.drive);
        });
        if (drive == good.end() || !library::IsCataloguedName(listed.name))
            continue;
        const std::string drivePath = *drive + core::kLogFolder + "\\" + listed.name;
        const std::optional<std::filesystem::path> native = drives.nativePath(drivePath);
        if (!native || !drives.fileExists(drivePath) || !taken.insert(native->string()).second)
            continue;
        const archive::FileLog file = archive::logFromFile(*drive, native->string());
        if (!file.ok) {
            sources.warnings.push_back(drivePath + " " + file.problem + "; left out");
            continue;
        }
        if (rowsAtPath[listed.nativePath] == 1 && sameLog(listed, file.log)) {
            archive::IndexedLog row = listed;
            row.drive = file.log.drive;
            row.nativePath = file.log.nativePath;
            row.name = file.log.name;
            sources.logs.push_back(std::move(row));
            continue;
        }
        std::optional<archive::IndexedLog> row = rowOf(index, file.log);
        if (!index.problem().empty())
            return failed();
        sources.logs.push_back(row ? std::move(*row) : file.log);
    }
    return sources;
}

} // namespace clip
