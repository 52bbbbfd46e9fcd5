#pragma once
// The log catalogue kept up to date between refreshes. A refresh must show
// exactly what a full build would find (BuildLogCatalog); reading and sorting
// every log folder again for that costs in proportion to the archive, and a
// rollover refreshes twice. Here the folders are read once, then followed
// (drives::FolderWatch): each later update looks up only the names that came or
// went since, whoever changed them, and reads everything afresh only when the
// selected drives or their folders changed, or changes were missed.

#include "core/ProgramState.h"
#include "platform/drives/DriveService.h"
#include "platform/drives/FolderWatch.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace library {

class LiveLogCatalog {
public:
    LiveLogCatalog(core::ProgramState& state, drives::DriveService& drives);

    // Brings state.logCatalog to what BuildLogCatalog would give now, with the
    // same result: true when at least one log is there; false leaves
    // state.logCatalog as the last update that found one left it (and the
    // next update still knows that none is there).
    bool update();

    // The logs the last update found: state.logCatalog's size, 0 when it
    // found none.
    std::size_t logCount() const { return noneThere_ ? 0 : state_.logCatalog.size(); }

    // Forgets what is followed: the next update reads every folder afresh.
    void forget();

    // How the last update came to its result (for benchmarks and tests).
    enum class Way { ReadAfresh, Followed };
    Way lastWay() const { return lastWay_; }

private:
    struct Folder {
        std::string drive;                          // the GoodDrives entry
        std::optional<std::filesystem::path> native; // its log folder
        int watchId = -1;                           // -1: not followed
    };

    bool foldersChanged() const;
    void readAfresh();
    void apply(const drives::FolderWatch::Changes& changes);
    void look(std::size_t drive, const std::string& name);

    core::ProgramState& state_;
    drives::DriveService& drives_;
    std::unique_ptr<drives::FolderWatch> watch_;
    std::vector<Folder> folders_;
    // A folder that is there but cannot be followed is read at every update.
    bool readEveryTime_ = true;
    // No log is there, while state.logCatalog still holds the last ones found.
    bool noneThere_ = false;
    Way lastWay_ = Way::ReadAfresh;
};

} // namespace library
