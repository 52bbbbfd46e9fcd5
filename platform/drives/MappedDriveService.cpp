// Drive letters mapped to folders by the drive map file.
//
// The map (lines "C=/home/user", "D.Type=3"; ";" or "#" starts a comment;
// blanks around names and folders are not part of them) is read once, when
// the service is made. A drive's line whose value does not make sense is
// passed over and written to the debug channel; the rest of the map still
// counts. A file that is no drive map (see parseMap), or that can never be
// read as one (no permission, not an ordinary file), is kept aside as
// "drives.ini.bad" and the map made again as on a first start: a file of no
// letters must not leave the program with none, nor its folder in use.
// A map without a C: line gets one for the home folder, as on a first start:
// the letters given later start after C:, so C: would otherwise go to the
// first volume found, most often "/".
//
// The first map, written when there is none, gives C: the home folder and the
// next letters from D: to the other volumes where logs can go, one letter per
// volume, in the order of their mount points:
//   - local disks (a file system on a block device, or a pool file system such
//     as btrfs or zfs) that are not removable, and network shares;
//   - not memory, optical or pseudo file systems, not read-only mounts, and
//     nothing under /proc, /sys, /dev, /run, /boot, /efi or /snap;
//   - not the volume of the home folder (C: is that volume already; a second
//     letter would count its space twice), and a volume mounted at several
//     points (bind mounts, subvolumes) only once;
//   - not a mount point that a map line cannot hold (a line break in it, a
//     blank at either end).
// Removable media are left out because a letter keeps its folder for good and
// the stick will not always be there; an operator can map them by hand.

#include "platform/drives/MappedDriveService.h"

#include "platform/drives/DriveService.h"

#include "platform/ascii/AsciiText.h"
#include "platform/debug/DebugOutput.h"
#include "platform/drives/MountTable.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/RegularFile.h"
#include "platform/settings/IniSettingsStore.h"
#include "platform/settings/SettingsStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <set>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace drives {
namespace {

namespace fs = std::filesystem;

constexpr int kLetters = 24; // D: to Z:

// Blanks around a line and its parts; the CR of a CR LF line end goes at the end.
std::string_view trimBlanks(std::string_view s)
{
    return ascii::trimEnd(ascii::trimStart(s, " \t"), " \t\r");
}

char upperLetter(std::string_view key)
{
    if (key.empty())
        return 0;
    const char c = ascii::upper(key[0]);
    return c >= 'A' && c <= 'Z' ? c : 0;
}

struct MapEntry {
    char letter;
    fs::path folder;
    int typeOverride = -1;
};

// A map as read: its drives and the notes on lines passed over, or, when a
// line is no line of a drive map at all, why the text is none.
struct ParsedMap {
    std::vector<MapEntry> entries;
    std::vector<std::string> notes;
    std::string notAMap; // empty for a drive map
};

// Lines of a drive map are blank, comments, section headers or "NAME=value"
// with a drive's name ("D" or "D.Type"). Any other line (a NUL in it, no "=",
// another name) means the text is no drive map: a file written over by
// something else, or garbage, whose other lines are not taken for drives. A
// drive's line whose value makes no sense (no absolute folder, a type out of
// range, a letter given twice) is passed over alone: the rest still counts.
ParsedMap parseMap(const std::string& text, const std::string& mapPath)
{
    ParsedMap map;
    std::map<char, int> types;
    int number = 0;
    const auto passOver = [&](std::string_view why) {
        map.notes.push_back("Drive map " + mapPath + " line " + std::to_string(number) + ": " + std::string(why)
                            + "; the line is passed over\n");
    };
    const auto notAMap = [&](std::string_view why) {
        map.notAMap = "line " + std::to_string(number) + ": " + std::string(why);
        map.entries.clear();
        map.notes.clear();
        return map;
    };
    // A byte order mark, as editors of other systems put first, is no part of the first line.
    std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line = trimBlanks(std::string_view(text).substr(start, end - start));
        start = end + 1;
        ++number;
        if (line.find('\0') != std::string_view::npos)
            return notAMap("a NUL byte");
        if (line.empty() || line.front() == ';' || line.front() == '#' || line.front() == '[')
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return notAMap("not a \"letter=folder\" line");
        const std::string_view key = trimBlanks(line.substr(0, equals));
        const std::string_view value = trimBlanks(line.substr(equals + 1));
        const char letter = upperLetter(key);
        if (letter && key.size() == 1) {
            if (value.empty() || value.front() != '/')
                passOver("the folder must be an absolute path");
            else if (std::any_of(map.entries.begin(), map.entries.end(),
                                 [&](const MapEntry& e) { return e.letter == letter; }))
                passOver("the letter is mapped already");
            else
                map.entries.push_back({letter, fs::path(std::string(value))});
        } else if (letter && ascii::equalNoCase(key.substr(1), ".type")) {
            if (value.size() == 1 && value[0] >= '0' && value[0] <= '6')
                types[letter] = value[0] - '0';
            else
                passOver("a drive type is a number from 0 to 6");
        } else
            return notAMap("unknown name \"" + std::string(key) + "\"");
    }
    for (MapEntry& entry : map.entries)
        if (const auto it = types.find(entry.letter); it != types.end())
            entry.typeOverride = it->second;
    return map;
}

// Writes the notes of a map read to the debug channel.
const std::vector<MapEntry>& noted(const ParsedMap& map)
{
    for (const std::string& note : map.notes)
        debug::write(note);
    return map.entries;
}

std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return entry->pw_dir;
    return "/";
}

std::vector<MapEntry> discover()
{
    const std::string home = homeFolder();
    std::vector<MapEntry> entries{{'C', fs::path(home)}};
    const std::vector<mounts::Mount> table = mounts::readMountInfo();

    // The volume of the home folder, or of the nearest folder above it that
    // exists (a home not made yet will be made there).
    fs::path existing = home;
    struct stat st {};
    while (::stat(existing.c_str(), &st) != 0 && existing.has_relative_path())
        existing = existing.parent_path();
    std::error_code ec;
    const fs::path real = fs::canonical(existing, ec);
    const mounts::Mount* homeMount =
        mounts::mountHolding(table, ec ? existing : real, ::major(st.st_dev), ::minor(st.st_dev));
    for (const std::string& point : mounts::volumesForLogs(table, homeMount, kLetters))
        entries.push_back({static_cast<char>('C' + entries.size()), fs::path(point)});
    return entries;
}

// The map's lines for `entries`, each letter with its folder and its type
// when it has one of its own.
std::string mapLines(const std::vector<MapEntry>& entries)
{
    std::string text;
    for (const MapEntry& entry : entries) {
        text += std::string(1, entry.letter) + "=" + entry.folder.string() + "\n";
        if (entry.typeOverride >= 0)
            text += std::string(1, entry.letter) + ".Type=" + std::to_string(entry.typeOverride) + "\n";
    }
    return text;
}

const char* const kMapHeader = "; Drive letters of Veldoran: a letter and the folder it stands for;\n"
                               "; \"D.Type=3\" sets the type of D: (2 removable, 3 fixed disk, 4 network,\n"
                               "; 5 optical, 6 RAM disk). Written on the first start; a letter keeps its\n"
                               "; folder, so the names of logs on it stay valid.\n";

// Writes the map whole and atomically (files::replaceFile). A failure goes to the debug channel with what it means (`consequence`).
bool replaceMap(const std::string& mapPath, const std::string& text, const char* consequence)
{
    const auto fail = [&](const std::string& what, int error) {
        debug::write("Drive map " + mapPath + " cannot be written (" + what + ": " + std::strerror(error) + "); "
                        + consequence + "\n");
        return false;
    };
    std::error_code ec;
    const fs::path folder = fs::path(mapPath).parent_path();
    if (!folder.empty() && !fs::create_directories(folder, ec) && ec)
        return fail("creating its folder", ec.value());
    const files::ReplaceResult replaced = files::replaceFile(mapPath, text, 0666);
    if (!replaced.ok())
        return fail(replaced.step, replaced.error);
    return true;
}

// True for the root of a mounted volume: a folder on another device than the
// folder above it (the file system's own root counts too).
bool isMountPoint(const fs::path& folder)
{
    struct stat self {};
    struct stat parent {};
    if (::stat(folder.c_str(), &self) != 0 || !S_ISDIR(self.st_mode) ||
        ::stat((folder / "..").c_str(), &parent) != 0)
        return false;
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

bool writeMap(const std::string& mapPath, const std::vector<MapEntry>& entries)
{
    return replaceMap(mapPath, kMapHeader + mapLines(entries), "the drives found are used for this run only");
}

} // namespace

std::string MappedDriveService::defaultMapPath() { return settings::configHome() + "/Veldoran/drives.ini"; }

MappedDriveService::MappedDriveService(std::string mapPath, Access access)
    : mapPath_(std::move(mapPath))
    , access_(access)
{
    load();
}

void MappedDriveService::load()
{
    std::vector<MapEntry> entries;
    const files::ReadResult read = files::readRegularFile(mapPath_);
    // A file of blanks only holds nothing that could be lost: it is made as if missing.
    const bool missing = read.error == ENOENT || read.error == ENOTDIR
                         || (read.ok() && read.contents->find_first_not_of(" \t\r\n") == std::string::npos);
    const ParsedMap parsed = read.ok() ? parseMap(*read.contents, mapPath_) : ParsedMap{};
    // Lasting faults of the file itself; any other (EIO, EMFILE, ...) may pass,
    // and the map is then left as it is, lest a good map be set aside.
    const bool badFile = read.error == EACCES || read.error == EPERM || read.error == EINVAL || read.error == ELOOP;
    if (access_ == Access::ReadOnly && (missing || !read.ok() || !parsed.notAMap.empty())) {
        const std::string why = missing ? "it is missing" : !read.ok() ? read.describe() : parsed.notAMap;
        debug::write("Drive map " + mapPath_ + " cannot be read (" + why + "); it is left as it is and no drive is "
                         + "known\n",
                     debug::Priority::Warning);
    } else if (missing) {
        entries = discover();
        writeMap(mapPath_, entries);
    } else if (read.ok() && parsed.notAMap.empty()) {
        entries = noted(parsed);
        if (std::none_of(entries.begin(), entries.end(), [](const MapEntry& e) { return e.letter == 'C'; })) {
            const std::string home = homeFolder();
            entries.push_back({'C', fs::path(home)});
            debug::write("Drive map " + mapPath_ + " has no C: line; C: is the home folder " + home
                             + ", as on a first start\n",
                         debug::Priority::Warning);
            std::string text = *read.contents;
            if (text.back() != '\n')
                text += '\n';
            if (access_ == Access::Keep)
                replaceMap(mapPath_, text + mapLines({entries.back()}), "C: is the home folder for this run only");
        }
    } else if (read.ok() || badFile) {
        entries = discover();
        const std::string why = read.ok() ? parsed.notAMap : read.describe();
        const std::string aside = mapPath_ + ".bad";
        if (::rename(mapPath_.c_str(), aside.c_str()) == 0) {
            debug::write("Drive map " + mapPath_ + " cannot be read (" + why + "); it is kept as " + aside
                             + " and made again as on a first start\n",
                         debug::Priority::Warning);
            writeMap(mapPath_, entries);
        } else {
            debug::write("Drive map " + mapPath_ + " cannot be read (" + why + ") nor kept as " + aside + " ("
                             + std::strerror(errno) + "); the drives found are used for this run only\n",
                         debug::Priority::Warning);
        }
    } else {
        entries = discover();
        debug::write("Drive map " + mapPath_ + " cannot be read (" + read.describe()
                     + "); the drives found are used for this run only\n");
    }
    std::sort(entries.begin(), entries.end(), [](const MapEntry& a, const MapEntry& b) { return a.letter < b.letter; });
    drives_.clear();
    for (const MapEntry& entry : entries)
        drives_.push_back(Drive{entry.letter, entry.folder, entry.typeOverride, isMountPoint(entry.folder)});
}

const MappedDriveService::Drive* MappedDriveService::present(char letter) const
{
    const Drive* drive = find(letter);
    return drive && (!drive->volumeRoot || isMountPoint(drive->folder)) ? drive : nullptr;
}

const MappedDriveService::Drive* MappedDriveService::find(char letter) const
{
    const auto it = std::find_if(drives_.begin(), drives_.end(), [&](const Drive& d) { return d.letter == letter; });
    return it == drives_.end() ? nullptr : &*it;
}

std::vector<std::string> MappedDriveService::logicalDrives()
{
    std::vector<std::string> roots;
    for (const Drive& drive : drives_)
        roots.push_back(std::string(1, drive.letter) + ":\\");
    return roots;
}

int MappedDriveService::driveType(const std::string& root)
{
    const auto parsed = parseDrivePath(root);
    const Drive* drive = parsed ? find(parsed->letter) : nullptr;
    if (!drive)
        return DriveNoRootDir;
    if (drive->typeOverride >= 0)
        return drive->typeOverride;
    return mounts::driveTypeOfFolder(drive->folder);
}

std::optional<DiskSpace> MappedDriveService::diskFreeSpace(const std::string& root)
{
    const auto parsed = parseDrivePath(root);
    const Drive* drive = parsed ? present(parsed->letter) : nullptr;
    struct stat st {};
    struct statvfs vfs {};
    if (!drive || ::stat(drive->folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)
        || ::statvfs(drive->folder.c_str(), &vfs) != 0)
        return std::nullopt;
    const std::uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    return DiskSpace{static_cast<std::uint64_t>(vfs.f_bavail) * unit, static_cast<std::uint64_t>(vfs.f_blocks) * unit};
}

std::optional<fs::path> MappedDriveService::nativePath(const std::string& drivePath)
{
    const auto parsed = parseDrivePath(drivePath);
    const Drive* drive = parsed ? present(parsed->letter) : nullptr;
    if (!drive)
        return std::nullopt;
    fs::path path = drive->folder;
    for (const std::string& component : parsed->components)
        path /= component;
    return path;
}

namespace {

// Letters the map may give: C: to Z: (A: and B: are never given).
constexpr char kFirstLetter = 'C', kLastLetter = 'Z';

char nextFreeLetter(const std::set<char>& used)
{
    char highest = 0;
    for (const char letter : used)
        highest = std::max(highest, letter);
    for (char letter = std::max<char>(kFirstLetter, static_cast<char>(highest + 1)); letter <= kLastLetter; ++letter)
        if (!used.count(letter))
            return letter;
    for (char letter = kFirstLetter; letter <= kLastLetter; ++letter)
        if (!used.count(letter))
            return letter;
    return 0;
}

bool sameFolder(const fs::path& a, const fs::path& b)
{
    if (a.lexically_normal() == b.lexically_normal())
        return true;
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// The device of a folder, or of the nearest folder above it that exists (a
// mapped folder that is missing still lies on the volume that would hold it).
std::pair<unsigned, unsigned> volumeOf(fs::path folder)
{
    struct stat st {};
    while (::stat(folder.c_str(), &st) != 0 && folder.has_relative_path())
        folder = folder.parent_path();
    return {::major(st.st_dev), ::minor(st.st_dev)};
}

} // namespace

std::optional<std::vector<MappedDriveService::Drive>>
MappedDriveService::addToMap(const std::vector<std::pair<fs::path, int>>& folders)
{
    const auto refuse = [&](const std::string& why) {
        debug::write("Drive map " + mapPath_ + ": " + why + "; no letter is given\n");
        return std::nullopt;
    };
    if (access_ == Access::ReadOnly)
        return folders.empty() ? std::optional<std::vector<Drive>>(std::vector<Drive>{}) : refuse("it is read only");
    // The map as it is on the disk now, so that a line written by hand since it
    // was read is kept, and a letter it gives is not given twice.
    std::string text;
    std::set<char> used;
    for (const Drive& drive : drives_)
        used.insert(drive.letter);
    files::ReadResult read = files::readRegularFile(mapPath_);
    if (read.ok()) {
        text = std::move(*read.contents);
        const ParsedMap onDisk = parseMap(text, mapPath_);
        if (!onDisk.notAMap.empty())
            return refuse("the map is no drive map now (" + onDisk.notAMap + ")");
        for (const MapEntry& entry : noted(onDisk))
            used.insert(entry.letter);
        if (!text.empty() && text.back() != '\n')
            text += '\n';
    } else if (read.error == ENOENT || read.error == ENOTDIR) {
        // No map on the disk (the first start could not write it): the map of this run.
        std::vector<MapEntry> entries;
        for (const Drive& drive : drives_)
            entries.push_back({drive.letter, drive.folder, drive.typeOverride});
        text = kMapHeader + mapLines(entries);
    } else {
        return refuse("the map cannot be read");
    }

    std::vector<Drive> added;
    std::vector<MapEntry> lines;
    for (const auto& [folder, type] : folders) {
        const char letter = nextFreeLetter(used);
        if (!letter)
            return refuse("every letter is given");
        used.insert(letter);
        added.push_back({letter, folder, type, isMountPoint(folder)});
        lines.push_back({letter, folder, type});
    }
    if (added.empty())
        return added;
    if (!replaceMap(mapPath_, text + mapLines(lines), "no letter is given"))
        return std::nullopt;
    drives_.insert(drives_.end(), added.begin(), added.end());
    std::sort(drives_.begin(), drives_.end(), [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
    return added;
}

std::optional<std::string> MappedDriveService::mapFolder(const fs::path& folder)
{
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(real, ec)) {
        debug::write("Drive map " + mapPath_ + ": " + folder.string() + " is no folder; no letter is given\n");
        return std::nullopt;
    }
    for (const Drive& drive : drives_)
        if (sameFolder(drive.folder, real))
            return std::string(1, drive.letter) + ":";
    const std::string name = real.string();
    if (name.find_first_of("\r\n") != std::string::npos || trimBlanks(name) != name) {
        debug::write("Drive map " + mapPath_ + ": a map line cannot hold " + name + "; no letter is given\n");
        return std::nullopt;
    }
    const int type = mounts::driveTypeOfFolder(real);
    const auto added = addToMap({{real, type == DriveFixed || type == DriveRemote ? -1 : int(DriveFixed)}});
    if (!added || added->empty())
        return std::nullopt;
    return std::string(1, added->front().letter) + ":";
}

std::vector<std::string> MappedDriveService::mapNewVolumes()
{
    return mapNewVolumes(mounts::readMountInfo(), "/sys");
}

std::vector<std::string> MappedDriveService::mapNewVolumes(const std::vector<mounts::Mount>& table,
                                                            const fs::path& sysRoot)
{
    std::set<std::pair<unsigned, unsigned>> taken;
    for (const Drive& drive : drives_)
        taken.insert(volumeOf(drive.folder));
    const std::size_t free = static_cast<std::size_t>(kLastLetter - kFirstLetter + 1) - std::min<std::size_t>(
                                 drives_.size(), kLastLetter - kFirstLetter + 1);
    std::vector<std::pair<fs::path, int>> folders;
    for (const std::string& point : mounts::volumesForLogs(table, taken, free, sysRoot))
        if (std::none_of(drives_.begin(), drives_.end(), [&](const Drive& d) { return sameFolder(d.folder, point); }))
            folders.push_back({fs::path(point), -1});
    std::vector<std::string> drives;
    if (const auto added = addToMap(folders))
        for (const Drive& drive : *added)
            drives.push_back(std::string(1, drive.letter) + ":");
    return drives;
}

} // namespace drives
