#pragma once
// The mounted file systems of this machine, read from /proc/self/mountinfo,
// and what kind of drive each one is.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace drives::mounts {

struct Mount {
    unsigned major = 0; // of the device: 0 for file systems without a block device
    unsigned minor = 0;
    std::string root;       // the folder of the file system that is mounted here
    std::string mountPoint; // decoded (mountinfo writes blanks and the like as \ooo)
    std::vector<std::string> options; // per-mount options: "rw" or "ro", ...
    std::string fsType;     // "ext4", "fuse.sshfs", ...
    std::string source;

    bool readOnly() const;
};

// Entries in the order the kernel lists them (a later mount at the same point
// covers an earlier one). Malformed lines are passed over.
std::vector<Mount> parseMountInfo(std::string_view text);
std::vector<Mount> readMountInfo(const std::string& file = "/proc/self/mountinfo");

enum class FsKind {
    Pseudo,    // proc, sysfs, cgroup, ...: never a drive
    LocalDisk, // ext4, xfs, btrfs, vfat, ... and every file system not named below
    Network,   // nfs, cifs, sshfs, 9p, ...
    Optical,   // iso9660, udf
    Memory,    // tmpfs, ramfs
};
FsKind classify(std::string_view fsType);

// The file system type name for a statfs f_type, or "" when it is not known.
std::string fsTypeOfMagic(unsigned long magic);

// The entry that holds `folder` (absolute, without links): of the entries whose
// mount point contains it, the deepest, and of those the last mounted; entries
// of the device `major`:`minor` are preferred when there are any. nullptr when none.
const Mount* mountHolding(const std::vector<Mount>& mounts, const std::filesystem::path& folder, unsigned major,
                          unsigned minor);

// True when the block device, or the disk it is a partition of, says its medium
// is removable (sysRoot/dev/block/MAJ:MIN/removable).
bool isRemovable(unsigned major, unsigned minor, const std::filesystem::path& sysRoot = "/sys");

// True when `path` is `folder` or lies inside it, compared by whole components.
bool isWithin(const std::filesystem::path& path, const std::filesystem::path& folder);

// The mount points that get drive letters on a first start, in their order, at
// most `limit`, one per volume and none on the volume of `homeMount` (may be
// null): see MappedDriveService.cpp for which volumes may hold logs.
std::vector<std::string> volumesForLogs(const std::vector<Mount>& table, const Mount* homeMount, std::size_t limit,
                                        const std::filesystem::path& sysRoot = "/sys");
// The same, leaving out every volume (device major, minor) in `taken`: the
// volumes that hold a mapped folder already.
std::vector<std::string> volumesForLogs(const std::vector<Mount>& table,
                                        const std::set<std::pair<unsigned, unsigned>>& taken, std::size_t limit,
                                        const std::filesystem::path& sysRoot = "/sys");

// The drive type (DriveType) of an existing folder: by the file system that
// holds it; a local disk on a removable block device is removable; DriveUnknown
// for a pseudo file system. DriveNoRootDir when the folder does not exist.
int driveTypeOfFolder(const std::filesystem::path& folder);

} // namespace drives::mounts
