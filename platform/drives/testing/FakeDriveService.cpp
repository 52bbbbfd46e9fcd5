// Drives that a test sets up: real folders, with types and space the test
// chooses, and a count of the questions asked.

#include "platform/drives/testing/FakeDriveService.h"

#include "platform/ascii/AsciiText.h"

namespace drives {
namespace {

using ascii::upper;

} // namespace

// A second call for a letter replaces the whole entry, so a space set before is lost; the volume
// number and the query count live in maps of their own and stay.
void FakeDriveService::setDrive(char letter, Drive drive) { drives_[upper(letter)] = std::move(drive); }

void FakeDriveService::removeDrive(char letter) { drives_.erase(upper(letter)); }

// operator[] makes the entry when the letter has no drive yet: it then has an empty folder and the
// default type, and logicalDrives() lists it.
void FakeDriveService::setSpace(char letter, std::optional<DiskSpace> space) { drives_[upper(letter)].space = space; }

void FakeDriveService::setFreeBytes(char letter, std::uint64_t freeBytes)
{
    std::optional<DiskSpace>& space = drives_[upper(letter)].space;
    // Setting 500 on a drive with a space changes the free bytes alone; after setSpace(letter,
    // nullopt) it gives 500 free of 500, and the query succeeds again.
    if (space)
        space->freeBytes = freeBytes;
    else
        space = DiskSpace{freeBytes, freeBytes};
}

void FakeDriveService::setVolume(char letter, std::uint64_t volume) { volumes_[upper(letter)] = volume; }

int FakeDriveService::typeQueries(char letter) const
{
    const auto it = typeQueries_.find(upper(letter));
    return it == typeQueries_.end() ? 0 : it->second;
}

std::vector<std::string> FakeDriveService::logicalDrives()
{
    std::vector<std::string> roots;
    for (const auto& [letter, drive] : drives_)
        roots.push_back(std::string(1, letter) + ":\\");
    return roots;
}

int FakeDriveService::driveType(const std::string& root)
{
    const auto parsed = parseDrivePath(root);
    if (!parsed)
        return DriveNoRootDir;
    // Counted before the lookup, so a question about an unmapped letter counts too; a root that
    // does not parse has no letter to count under.
    ++typeQueries_[parsed->letter];
    const auto it = drives_.find(parsed->letter);
    return it == drives_.end() ? DriveNoRootDir : it->second.type;
}

std::optional<DiskSpace> FakeDriveService::diskFreeSpace(const std::string& root)
{
    ++spaceQueries_;
    const auto parsed = parseDrivePath(root);
    const auto it = parsed ? drives_.find(parsed->letter) : drives_.end();
    return it == drives_.end() ? std::nullopt : it->second.space;
}

std::optional<std::filesystem::path> FakeDriveService::nativePath(const std::string& drivePath)
{
    const auto parsed = parseDrivePath(drivePath);
    const auto it = parsed ? drives_.find(parsed->letter) : drives_.end();
    if (it == drives_.end())
        return std::nullopt;
    std::filesystem::path path = it->second.folder;
    // A bare root has no components and gives the folder itself. Nothing checks that the path
    // exists.
    for (const std::string& component : parsed->components)
        path /= component;
    return path;
}

std::optional<std::uint64_t> FakeDriveService::volumeSerialNumber(const std::string& root)
{
    const auto parsed = parseDrivePath(root);
    if (!parsed || !drives_.count(parsed->letter))
        return std::nullopt;
    const auto set = volumes_.find(parsed->letter);
    // A volume of its own: above any number a test is likely to set.
    return set != volumes_.end() ? set->second : (std::uint64_t{1} << 63) | static_cast<unsigned char>(parsed->letter);
}

} // namespace drives
