#pragma once
// The drive service of the program: drive letters mapped to folders.

#include "platform/drives/DriveService.h"

#include <filesystem>
#include <optional>
#include <string>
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
    static std::string defaultMapPath();
    explicit MappedDriveService(std::string mapPath = defaultMapPath());

    std::vector<std::string> logicalDrives() override;
    int driveType(const std::string& root) override;
    std::optional<DiskSpace> diskFreeSpace(const std::string& root) override;
    std::optional<std::filesystem::path> nativePath(const std::string& drivePath) override;

    const std::string& mapPath() const { return mapPath_; }

private:
    struct Drive {
        char letter;
        std::filesystem::path folder;
        int typeOverride = -1;
    };
    void load();
    const Drive* find(char letter) const;

    std::string mapPath_;
    std::vector<Drive> drives_;
};

} // namespace drives
