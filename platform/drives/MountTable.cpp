// Reading /proc/self/mountinfo and telling local disks, network shares,
// optical discs, memory file systems and pseudo file systems apart.

#include "platform/drives/MountTable.h"

#include "platform/drives/DriveService.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace drives::mounts {
namespace {

// Names are matched whole and case-sensitively, so each FUSE subtype needs its own full entry.
// Plain "fuse" is in none of these lists and therefore sorts as a local disk.
constexpr std::string_view kPseudo[] = {
    "proc", "sysfs", "cgroup", "cgroup2", "devtmpfs", "devpts", "securityfs", "debugfs", "tracefs", "pstore",
    "bpf", "mqueue", "hugetlbfs", "configfs", "fusectl", "binfmt_misc", "autofs", "efivarfs", "nsfs", "rpc_pipefs",
    "selinuxfs", "smackfs", "nfsd", "sockfs", "pipefs", "anon_inodefs", "devfs", "usbfs", "rootfs", "fuse.lxcfs",
    "fuse.portal", "fuse.gvfsd-fuse", "fuse.xdg-document-portal",
};
constexpr std::string_view kNetwork[] = {
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "9p", "ceph", "fuse.ceph", "glusterfs", "fuse.glusterfs",
    "afs", "coda", "lustre", "fuse.sshfs", "sshfs", "davfs", "fuse.davfs2", "fuse.rclone", "fuse.s3fs", "virtiofs",
    "vboxsf", "fuse.vmhgfs-fuse", "vmhgfs", "orangefs", "beegfs",
};
constexpr std::string_view kOptical[] = {"iso9660", "udf"};
constexpr std::string_view kMemory[] = {"tmpfs", "ramfs"};

template <std::size_t N>
bool among(std::string_view name, const std::string_view (&names)[N])
{
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// mountinfo writes blank, tab, line feed and backslash as \ooo.
std::string decodeOctal(std::string_view field)
{
    // The bounds check lets an escape cut short at the end of the field through as plain text.
    const auto octal = [&](std::size_t k) { return k < field.size() && field[k] >= '0' && field[k] <= '7'; };
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            // "\040" gives 0*64 + 4*8 + 0 = 32, a blank.
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else
            out += field[i];
    }
    return out;
}

// Empty parts are kept, so "a,,b" gives three parts and an empty text gives one empty part.
std::vector<std::string> splitOn(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        // With no separator left, end is npos; the count is then larger than what remains, and
        // substr stops at the end of the text.
        parts.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// Decides whether a mount may get a letter by itself. The mount point must be a real folder that a
// map line can hold, writable, outside the system trees, and on a network share or a disk that is
// not removable.
bool mayHoldLogs(const Mount& m, const std::filesystem::path& sysRoot)
{
    static const char* const systemTrees[] = {"/proc", "/sys", "/dev", "/run", "/boot", "/efi", "/snap"};
    for (const char* tree : systemTrees)
        if (isWithin(m.mountPoint, tree))
            return false;
    // The map has one drive per line, so a line break would split the entry. A blank in front
    // cannot occur, because the point must start with "/".
    const std::string& point = m.mountPoint;
    if (point.empty() || point.front() != '/' || point.find_first_of("\n\r") != std::string::npos
        || point.back() == ' ' || point.back() == '\t')
        return false;
    if (m.readOnly())
        return false;
    struct stat st {};
    if (::stat(point.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    switch (classify(m.fsType)) {
    case FsKind::Network: return true;
    case FsKind::LocalDisk:
        // Major 0 means no block device, which rules out overlay and the like. btrfs, zfs and
        // bcachefs sit on real disks but show such anonymous numbers, so they are let in by name,
        // without the removable check.
        if (m.major == 0)
            return m.fsType == "btrfs" || m.fsType == "zfs" || m.fsType == "bcachefs";
        return !isRemovable(m.major, m.minor, sysRoot);
    default: return false;
    }
}

} // namespace

// Compares whole options: "ro" counts, a longer option that merely contains it does not.
bool Mount::readOnly() const { return std::find(options.begin(), options.end(), "ro") != options.end(); }

std::vector<Mount> parseMountInfo(std::string_view text)
{
    std::vector<Mount> mounts;
    for (const std::string& line : splitOn(text, '\n')) {
        std::istringstream in(line);
        // Splitting at white space keeps names whole, because blanks inside them are still escaped
        // here. Decoding must come after this step.
        std::vector<std::string> fields{std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
        // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
        const auto dash = std::find(fields.begin() + std::min<std::ptrdiff_t>(6, fields.size()), fields.end(), "-");
        // The search for "-" starts at field 6, behind the fixed fields, so a mount point or root
        // cannot be taken for the separator. Three fields from the dash on are required because
        // dash[1] and dash[2] are read below.
        if (fields.size() < 7 || dash == fields.end() || fields.end() - dash < 3)
            continue;
        Mount m;
        if (std::sscanf(fields[2].c_str(), "%u:%u", &m.major, &m.minor) != 2)
            continue;
        m.root = decodeOctal(fields[3]);
        m.mountPoint = decodeOctal(fields[4]);
        m.options = splitOn(fields[5], ',');
        m.fsType = decodeOctal(dash[1]);
        m.source = decodeOctal(dash[2]);
        mounts.push_back(std::move(m));
    }
    return mounts;
}

std::vector<Mount> readMountInfo(const std::string& file)
{
    // A file that cannot be opened reads as empty text and so gives an empty table, not an error.
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return parseMountInfo(text);
}

// A name in none of the lists, the empty one included, counts as a local disk. Callers that cannot
// tell the type therefore end up with a disk.
FsKind classify(std::string_view fsType)
{
    if (among(fsType, kPseudo))
        return FsKind::Pseudo;
    if (among(fsType, kNetwork))
        return FsKind::Network;
    if (among(fsType, kOptical))
        return FsKind::Optical;
    if (among(fsType, kMemory))
        return FsKind::Memory;
    return FsKind::LocalDisk;
}

// The names returned are ones that classify() sorts: 0x6969 gives "nfs", which becomes Network. An
// unknown number gives an empty string, which tells driveTypeOfFolder to look further.
std::string fsTypeOfMagic(unsigned long magic)
{
    static const std::pair<unsigned long, const char*> magics[] = {
        {0xEF53, "ext4"}, {0x58465342, "xfs"}, {0x9123683E, "btrfs"}, {0xF2F52010, "f2fs"}, {0x2FC12FC1, "zfs"},
        {0x794C7630, "overlay"}, {0x4D44, "vfat"}, {0x2011BAB0, "exfat"}, {0x5346544E, "ntfs"},
        {0x65735546, "fuse"}, {0x6969, "nfs"}, {0xFF534D42, "cifs"}, {0xFE534D42, "smb3"}, {0x517B, "smbfs"},
        {0x01021997, "9p"}, {0x00C36400, "ceph"}, {0x5346414F, "afs"}, {0x6B414653, "afs"}, {0x73757245, "coda"},
        {0x9660, "iso9660"}, {0x15013346, "udf"}, {0x01021994, "tmpfs"}, {0x858458F6, "ramfs"},
        {0x9FA0, "proc"}, {0x62656572, "sysfs"}, {0x27E0EB, "cgroup"}, {0x63677270, "cgroup2"}, {0x1CD1, "devpts"},
        {0x64626720, "debugfs"}, {0x74726163, "tracefs"}, {0x73636673, "securityfs"}, {0x6165676C, "pstore"},
        {0xCAFE4A11, "bpf"}, {0x19800202, "mqueue"}, {0x958458F6, "hugetlbfs"}, {0x62656570, "configfs"},
        {0x42494E4D, "binfmt_misc"}, {0x0187, "autofs"}, {0xDE5E81E4, "efivarfs"}, {0x6E736673, "nsfs"},
        {0xF97CFF8C, "selinuxfs"}, {0x65735543, "fusectl"},
    };
    for (const auto& [value, name] : magics)
        if (value == magic)
            return name;
    return {};
}

bool isWithin(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty()) // the trailing "/" of "/srv/"
            continue;
        // Whole components are compared, so "/srv/logs1" is not within "/srv/logs". Nothing is
        // resolved here: links and ".." must be gone from both paths beforehand.
        if (p == path.end() || *p != *f)
            return false;
    }
    return true;
}

// The result points into `mounts`, which must outlive it.
const Mount* mountHolding(const std::vector<Mount>& mounts, const std::filesystem::path& folder, unsigned major,
                          unsigned minor)
{
    const auto best = [&](bool sameDevice) -> const Mount* {
        const Mount* found = nullptr;
        for (const Mount& m : mounts) {
            if (sameDevice && (m.major != major || m.minor != minor))
                continue;
            // Mount points that contain the same folder are prefixes of one another, so the longer
            // string is the deeper one. With ">=" the later of two entries at the same point wins,
            // as it covers the earlier.
            if (isWithin(folder, m.mountPoint) && (!found || m.mountPoint.size() >= found->mountPoint.size()))
                found = &m;
        }
        return found;
    };
    // The second pass ignores the device, for folders whose device number the table does not list.
    // A caller that needs an exact match must compare the numbers itself.
    const Mount* m = best(true);
    return m ? m : best(false);
}

bool isRemovable(unsigned major, unsigned minor, const std::filesystem::path& sysRoot)
{
    // In /sys this entry is a link, such as 8:1 to the folder of sda1. The ".." below is resolved
    // after following it and reaches the disk sda; normalising the path as text first would lose
    // that.
    const std::filesystem::path device = sysRoot / "dev/block" / (std::to_string(major) + ":" + std::to_string(minor));
    // A partition has no "removable" of its own; its disk is the folder above.
    for (const auto& file : {device / "removable", device / ".." / "removable"}) {
        std::ifstream in(file);
        int flag = 0;
        // The first file that holds a number decides. When neither can be read, the device counts
        // as not removable.
        if (in >> flag)
            return flag == 1;
    }
    return false;
}

std::vector<std::string> volumesForLogs(const std::vector<Mount>& table, const Mount* homeMount, std::size_t limit,
                                        const std::filesystem::path& sysRoot)
{
    std::set<std::pair<unsigned, unsigned>> taken;
    if (homeMount)
        taken.insert({homeMount->major, homeMount->minor});
    return volumesForLogs(table, taken, limit, sysRoot);
}

std::vector<std::string> volumesForLogs(const std::vector<Mount>& table,
                                        const std::set<std::pair<unsigned, unsigned>>& taken, std::size_t limit,
                                        const std::filesystem::path& sysRoot)
{
    // What is mounted at each point now: a later mount covers an earlier one.
    std::map<std::string, const Mount*> visible;
    // The map keeps only the last entry for each point and sorts the points by name, so letters do
    // not depend on the order of mounting.
    for (const Mount& m : table)
        visible[m.mountPoint] = &m;
    std::set<std::pair<unsigned, unsigned>> volumes = taken;
    std::vector<std::string> points;
    for (const auto& [point, m] : visible) { // in the order of the mount points
        if (points.size() == limit)
            break;
        // The check comes before the insert on purpose: a mount that is refused must not use up
        // its volume. If 8:2 is read-only at /a and writable at /b, /b is still found.
        if (mayHoldLogs(*m, sysRoot) && volumes.insert({m->major, m->minor}).second)
            points.push_back(point);
    }
    return points;
}

int driveTypeOfFolder(const std::filesystem::path& folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return DriveNoRootDir;
    const unsigned major = ::major(st.st_dev), minor = ::minor(st.st_dev);

    std::error_code ec;
    // Mount points in the table are free of links, so the folder is resolved before it is compared
    // with them. If that fails, the path is used as given.
    const std::filesystem::path real = std::filesystem::canonical(folder, ec);
    const std::vector<Mount> table = readMountInfo();
    const Mount* mount = mountHolding(table, ec ? folder : real, major, minor);

    // The mount table names the file system exactly ("devtmpfs" where statfs
    // sees tmpfs, "fuse.sshfs" where it sees fuse); statfs serves when the
    // table does not show the folder's device.
    std::string fsType;
    // Without the device check, a mount found only by its path could name the wrong file system.
    if (mount && mount->major == major && mount->minor == minor)
        fsType = mount->fsType;
    if (struct statfs sf {}; fsType.empty() && ::statfs(folder.c_str(), &sf) == 0)
        fsType = fsTypeOfMagic(static_cast<unsigned long>(sf.f_type));
    // Last resort: the mount found by path alone. Its name can carry the subtype, and "fuse.sshfs"
    // sorts as Network where plain "fuse" would pass for a local disk.
    if ((fsType.empty() || fsType == "fuse") && mount)
        fsType = mount->fsType;

    switch (classify(fsType)) {
    case FsKind::Pseudo: return DriveUnknown;
    case FsKind::Network: return DriveRemote;
    case FsKind::Optical: return DriveCdRom;
    case FsKind::Memory: return DriveRamDisk;
    case FsKind::LocalDisk: break;
    }
    // Without a block device there is nothing to ask in /sys, so major 0 gives a fixed drive.
    return major != 0 && isRemovable(major, minor) ? DriveRemovable : DriveFixed;
}

} // namespace drives::mounts
