// Following the log folders between refreshes.

#include "library/LiveLogCatalog.h"

#include "library/catalog/LogCatalog.h"

#include <algorithm>
#include <sys/stat.h>
#include <utility>

namespace library {
namespace {

bool isFolder(const std::optional<std::filesystem::path>& path)
{
    struct stat st {};
    return path && ::stat(path->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

LiveLogCatalog::LiveLogCatalog(core::ProgramState& state, drives::DriveService& drives)
    : state_(state), drives_(drives)
{
}

void LiveLogCatalog::forget()
{
    watch_.reset();
    folders_.clear();
    readEveryTime_ = true;
}

bool LiveLogCatalog::foldersChanged() const
{
    if (folders_.size() != state_.goodDrives.size())
        return true;
    for (std::size_t d = 0; d < folders_.size(); ++d) {
        const Folder& folder = folders_[d];
        if (folder.drive != state_.goodDrives[d] || folder.native != drives_.nativePath(folder.drive + core::kLogFolder))
            return true;
        // A folder made since the last reading (the first log on a drive) is
        // read in full: what it holds was never reported.
        if (folder.watchId < 0 && isFolder(folder.native))
            return true;
    }
    return false;
}

bool LiveLogCatalog::update()
{
    core::LogCatalogStore& catalog = state_.logCatalog;
    bool afresh = readEveryTime_ || !watch_ || foldersChanged();
    drives::FolderWatch::Changes changes;
    if (!afresh) {
        changes = watch_->take();
        afresh = changes.lost || !changes.gone.empty();
    }
    if (afresh) {
        readAfresh();
        lastWay_ = Way::ReadAfresh;
        return !noneThere_;
    }

    // The catalogue worked on is the set of logs that are there: empty when
    // the last update found none, whatever the array still shows. What the
    // array holds is kept while the update may find no log, to be left as it
    // was; each change removes one log at most.
    core::LogCatalogStore asItWas;
    if (noneThere_) {
        asItWas.swap(catalog);
        catalog.setDrives(state_.goodDrives);
    } else if (catalog.size() <= changes.names.size())
        asItWas = catalog;
    apply(changes);
    lastWay_ = Way::Followed;
    noneThere_ = catalog.empty();
    if (noneThere_)
        catalog.swap(asItWas);
    return !noneThere_;
}

void LiveLogCatalog::readAfresh()
{
    // Following starts before the reading: a change made while a folder is
    // being read is reported as well, and looked up at the next update.
    watch_ = std::make_unique<drives::FolderWatch>();
    folders_.clear();
    readEveryTime_ = false;
    for (const std::string& drive : state_.goodDrives) {
        Folder folder{drive, drives_.nativePath(drive + core::kLogFolder), -1};
        if (folder.native)
            folder.watchId = watch_->follow(*folder.native);
        if (folder.watchId < 0 && isFolder(folder.native))
            readEveryTime_ = true;
        folders_.push_back(std::move(folder));
    }
    // A build that finds nothing leaves the array as it was.
    noneThere_ = !BuildLogCatalog(state_, drives_);
}

void LiveLogCatalog::apply(const drives::FolderWatch::Changes& changes)
{
    for (const drives::FolderWatch::Change& change : changes.names)
        for (std::size_t d = 0; d < folders_.size(); ++d)
            if (folders_[d].watchId == change.folder)
                look(d, change.name);
}

void LiveLogCatalog::look(std::size_t drive, const std::string& name)
{
    // The catalogue numbers its drives as the folders are numbered: both come
    // from the selected drives of the last reading.
    core::LogCatalogStore& catalog = state_.logCatalog;
    const std::size_t at = catalog.find(name, drive);
    const bool listed = at < catalog.size();
    // A catalogued name is one the drive path carries as it is. A log whose
    // time was set since (a log kept in the order of recording, a touch) takes
    // its new place.
    std::optional<std::int64_t> modified;
    if (IsCataloguedName(name))
        modified = drives_.modifiedTime(folders_[drive].drive + core::kLogFolder + "\\" + name);
    const bool there = modified.has_value();
    const std::int64_t time = there ? *modified : 0;
    if (listed && there && time == catalog.modified(at))
        return;
    if (listed)
        catalog.erase(at);
    if (there)
        catalog.insert(drive, name, time);
}

} // namespace library
