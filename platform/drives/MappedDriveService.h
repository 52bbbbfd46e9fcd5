#pragma once
// The drive service of the program: drive letters mapped to folders.

#include "platform/drives/DriveService.h"
#include "platform/drives/MountTable.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace drives {

// Drives mapped to folders by a small INI file, by default
// $XDG_CONFIG_HOME/Veldoran/drives.ini:
//     C=/home/user
//     D=/srv/logs1
//     D.Type=3        (optional: overrides the type found from the file system)
// When the file is missing, it is written on first use: C: is the user's home
// folder, and each other mounted volume that holds a local disk or a network
// file system gets the next free letter from D:, at its mount point. A: and B:
// are never given. A letter once written keeps its folder. Types come from the
// file system of the folder: local disk 3, network 4, removable 2, optical 5,
// tmpfs or ramfs 6; pseudo file systems (proc, sysfs, cgroup, ...) are never
// drives. Space comes from statvfs.
class MappedDriveService : public DriveService {
public:
    // ReadOnly, for tools that read the archive beside the program: the map is
    // never written, made, moved aside nor given a letter. A missing map or
    // one that is no drive map gives no drives (the reason on the debug
    // channel, a warning); a map without a C: line has C: as the home folder
    // for this run only; mapFolder and mapNewVolumes give nothing.
    enum class Access { Keep, ReadOnly };

    static std::string defaultMapPath();
    explicit MappedDriveService(std::string mapPath = defaultMapPath(), Access access = Access::Keep);

    std::vector<std::string> logicalDrives() override;
    int driveType(const std::string& root) override;
    std::optional<DiskSpace> diskFreeSpace(const std::string& root) override;
    std::optional<std::filesystem::path> nativePath(const std::string& drivePath) override;

    // The next free letter (after the highest one mapped; a letter below it
    // only when none is left above) for an existing folder, written into the
    // map atomically at once, every line of the map kept. A folder that has a
    // letter already (the same folder, however it is written) keeps that one.
    // A folder whose type is no drive for logs (a removable disk, a RAM disk)
    // is written with "X.Type=3" as well: the operator chose it for logs.
    // nullopt, with the reason on the debug channel, for a folder that is not
    // there, one that no map line can hold (a line break, a blank at either
    // end), when no letter is free, or when the map cannot be saved.
    std::optional<std::string> mapFolder(const std::filesystem::path& folder) override;

    // Run at the program's start: every volume mounted since the map was
    // written that may hold logs (by the rules of the first start) and holds
    // no mapped folder gets the next free letter, at its mount point, saved
    // atomically. Nothing mapped changes. The drives added ("F:", ...).
    std::vector<std::string> mapNewVolumes();
    // The same over a given mount table and /sys (tests).
    std::vector<std::string> mapNewVolumes(const std::vector<mounts::Mount>& table,
                                           const std::filesystem::path& sysRoot);

    const std::string& mapPath() const { return mapPath_; }

private:
    struct Drive {
        char letter;
        std::filesystem::path folder;
        int typeOverride = -1;
        // The folder was the root of a mounted volume when the map was read:
        // while it is not (the volume unmounted, its mount point left empty),
        // the drive is not there. Its space cannot be asked and its paths
        // stand for nothing, so no log folder is made on the volume beneath.
        bool volumeRoot = false;
    };
    // The drive, when it is there (see Drive::volumeRoot).
    const Drive* present(char letter) const;
    void load();
    const Drive* find(char letter) const;
    // Gives each folder the next free letter, appends them to the map on the
    // disk and to this run's drives; the drives given, or nullopt when the map
    // cannot be read or saved (nothing is given then).
    std::optional<std::vector<Drive>> addToMap(const std::vector<std::pair<std::filesystem::path, int>>& folders);

    std::string mapPath_;
    Access access_ = Access::Keep;
    std::vector<Drive> drives_;
};

} // namespace drives
