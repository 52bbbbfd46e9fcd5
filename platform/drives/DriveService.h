#pragma once
// Drives and the file services on them, as the logger sees them.
//
// The logger speaks of drives as "C:"-style letters and of paths as
// "C:\Veldoran Log Data\960612143005 .wav". Here each letter is mapped to a
// folder, and every path is translated at this boundary; nothing above it names
// a Linux path.
//
// What must hold for every implementation:
//   - byte counts are 64-bit: a big drive is never -1 or negative;
//   - a path is translated only when it starts with a mapped letter and a colon,
//     and none of its components is "." or ".." or holds a NUL: a path that
//     would leave the drive's folder is refused, never resolved;
//   - both "\" and "/" separate components; the drive letter is compared
//     without regard to case;
//   - failures are results (false, nullopt, empty), never exceptions.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace drives {

namespace mounts {
struct Mount;
}

// Drive types, numbered as the logger's callers expect them.
enum DriveType : int {
    DriveUnknown = 0,
    DriveNoRootDir = 1, // no such drive, or its folder is missing
    DriveRemovable = 2,
    DriveFixed = 3,
    DriveRemote = 4, // network file systems (nfs, cifs, sshfs, ...)
    DriveCdRom = 5,
    DriveRamDisk = 6, // tmpfs, ramfs
};

struct DiskSpace {
    std::uint64_t freeBytes = 0;  // available to this user
    std::uint64_t totalBytes = 0;
};

class DriveService {
public:
    virtual ~DriveService() = default;

    // The roots of every mapped drive in letter order: "C:\", "D:\", ...
    virtual std::vector<std::string> logicalDrives() = 0;
    // The type of the drive whose root (or any path on it) is given.
    virtual int driveType(const std::string& root) = 0;
    // Free and total space of the drive whose root (or any path on it) is given.
    virtual std::optional<DiskSpace> diskFreeSpace(const std::string& root) = 0;
    // The folder or file a drive path stands for.
    virtual std::optional<std::filesystem::path> nativePath(const std::string& drivePath) = 0;
    // Gives an existing folder a drive letter of its own, for good: the drive
    // ("E:"), or the drive it has already; nullopt when the service keeps no
    // map of letters, or the folder cannot have one (see MappedDriveService).
    virtual std::optional<std::string> mapFolder(const std::filesystem::path& folder)
    {
        (void)folder;
        return std::nullopt;
    }

    // File services on drive paths. Each translates its path(s) first.
    bool createFolder(const std::string& drivePath);
    // Names (without folder) of the ordinary files in the folder whose names end
    // in `suffix` (compared without regard to case), in directory order; at most
    // `limit` names. A missing folder lists nothing.
    std::vector<std::string> listFiles(const std::string& folder, const std::string& suffix,
                                       std::size_t limit = SIZE_MAX);
    bool deleteFile(const std::string& drivePath);
    // Fails, changing nothing, when `to` exists already.
    bool renameFile(const std::string& from, const std::string& to);
    // True for an ordinary file: not a folder, not a link. deleteFile deletes
    // only such files. createFolder creates the folders on the way, but never
    // the drive's own folder: on a drive whose folder is missing it fails.
    bool fileExists(const std::string& drivePath);
};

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
    };
    void load();
    const Drive* find(char letter) const;
    // Gives each folder the next free letter, appends them to the map on the
    // disk and to this run's drives; the drives given, or nullopt when the map
    // cannot be read or saved (nothing is given then).
    std::optional<std::vector<Drive>> addToMap(const std::vector<std::pair<std::filesystem::path, int>>& folders);

    std::string mapPath_;
    std::vector<Drive> drives_;
};

// Parses "C:", "c:\", "C:\Veldoran Log Data\x.wav": the upper-case letter and the
// components after it; nullopt for anything else or for "." / ".." components.
struct DrivePath {
    char letter = 0;
    std::vector<std::string> components;
};
std::optional<DrivePath> parseDrivePath(const std::string& path);

} // namespace drives
