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
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drives {

// The mode of every folder createFolder makes: the logs it holds are their
// owner's and the owner's group's, never every user's of the machine.
inline constexpr unsigned kFolderMode = 0750;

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
    // The volume of the drive whose root (or any path on it) is given: drives
    // whose folders lie on one file system give one number, and share its free
    // space, so a sum over drives counts that space once. It is the volume
    // footprint() gives for the drive's own folder. nullopt when the drive is
    // not there or its folder is missing. By default the device (st_dev) of the
    // folder nativePath() gives for the drive.
    virtual std::optional<std::uint64_t> volumeSerialNumber(const std::string& root);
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
    // The same names, each handed to `visit` as it is read (the view is valid
    // only during the call), without keeping them; a false from `visit` ends
    // the listing.
    void visitFiles(const std::string& folder, const std::string& suffix,
                    const std::function<bool(std::string_view name)>& visit);
    bool deleteFile(const std::string& drivePath);
    // Fails, changing nothing, when `to` exists already.
    bool renameFile(const std::string& from, const std::string& to);
    // True for an ordinary file: not a folder, not a link. deleteFile deletes
    // only such files. createFolder creates the folders on the way, but never
    // the drive's own folder: on a drive whose folder is missing it fails.
    // Every folder it makes is kFolderMode (owner all, group read and enter,
    // others nothing) whatever the umask; one that is there keeps its mode.
    bool fileExists(const std::string& drivePath);

    // Modification times are nanoseconds since 1970-01-01 00:00 UTC: the local
    // clock's summer time never moves them.
    // An ordinary file's modification time; nullopt when none is there.
    std::optional<std::int64_t> modifiedTime(const std::string& drivePath);
    // Sets an ordinary file's modification time (its access time is kept,
    // and a FolderWatch on its folder reports its name); false, changing
    // nothing, when none is there or it cannot be set.
    bool setModifiedTime(const std::string& drivePath, std::int64_t modified);
    // As visitFiles, each name with its modification time, read with the name
    // from the folder (one look-up per name, no path built); a name gone or no
    // longer an ordinary file by then is passed over.
    void visitFileTimes(const std::string& folder, const std::string& suffix,
                        const std::function<bool(std::string_view name, std::int64_t modified)>& visit);

    // Where a file or folder lies and what it takes there: the volume (paths on
    // one volume share its free space) and, for an ordinary file, the bytes its
    // data occupies, which deleting it gives back. A file that another name
    // still links takes 0: deleting this name frees nothing. (A process that
    // holds the file open keeps its space too; that cannot be seen here.)
    // nullopt when nothing is there.
    struct Footprint {
        std::uint64_t volume = 0;
        std::uint64_t bytes = 0;
    };
    std::optional<Footprint> footprint(const std::string& drivePath);
};

// Every name in a folder (given by its own path) but "." and "..", in
// directory order, each with whether it is an ordinary file (not a folder, not
// a link); a false from `visit` ends the listing. A folder that cannot be read
// lists nothing.
void visitFolder(const std::filesystem::path& folder,
                 const std::function<bool(std::string_view name, bool ordinaryFile)>& visit);

// Parses "C:", "c:\", "C:\Veldoran Log Data\x.wav": the upper-case letter and the
// components after it; nullopt for anything else or for "." / ".." components.
struct DrivePath {
    char letter = 0;
    std::vector<std::string> components;
};
std::optional<DrivePath> parseDrivePath(const std::string& path);

// True when a drive path carries `name` as one component, exactly as it is:
// the folder's path, a separator and `name` translate to that folder with
// `name` in it. False for an empty name, "." and "..", and a name that holds
// a separator ("\" or "/") or a NUL.
bool carriesFileName(std::string_view name);

} // namespace drives
