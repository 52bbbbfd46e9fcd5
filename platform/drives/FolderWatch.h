#pragma once
// Which names came and went in some folders since the last look, so that a
// list of a folder's files can be kept up to date without reading the folder
// again. On Linux this is inotify; every change made on this machine is seen,
// by this program or by any other, as soon as the call that made it returns.
//
// What the user must know:
//   - a name reported has been added, removed or renamed (either way), or its
//     file's attributes or both its times were set (as
//     DriveService::setModifiedTime sets them): what is there now is for the
//     caller to look up; a name may be reported more than once, and a report
//     says nothing of what a file holds (a write, or a modification time set
//     alone, reports nothing);
//   - when `lost` is set, changes were missed (the kernel's queue overflowed):
//     every folder must be read afresh;
//   - a folder in `gone` (deleted, moved, its file system unmounted) is no
//     longer followed: read it afresh and follow it again;
//   - two folders that are one (a link, a bind mount) have one id;
//   - changes made from another machine to a network file system are not seen.

#include <filesystem>
#include <string>
#include <vector>

namespace drives {

class FolderWatch {
public:
    FolderWatch();
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // False when the system refuses to follow anything (no inotify, or the
    // user's limit of instances is reached); follow() then always fails.
    bool usable() const { return fd_ >= 0; }

    // Starts following the names in a folder: the folder's id (0 or more), or
    // -1 when it cannot be followed (missing, not a folder, the limit of
    // watches reached).
    int follow(const std::filesystem::path& folder);

    struct Change {
        int folder;
        std::string name;
    };
    struct Changes {
        bool lost = false;
        std::vector<int> gone;
        std::vector<Change> names; // in the order they happened
    };
    // What has happened since the last call; never waits.
    Changes take();

private:
    int fd_ = -1;
};

} // namespace drives
