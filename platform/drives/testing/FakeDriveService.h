#pragma once
// Drives a test controls: each letter maps to a real folder (so the file
// services work on real files), with a type and a free space the test sets.

#include "platform/drives/DriveService.h"

#include <map>

namespace drives {

class FakeDriveService : public DriveService {
public:
    struct Drive {
        std::filesystem::path folder;
        int type = DriveFixed;
        std::optional<DiskSpace> space = DiskSpace{1'000'000'000, 2'000'000'000};
    };

    // Letters may be given in either case. Adds or replaces a drive ('C', folder, ...).
    void setDrive(char letter, Drive drive);
    void removeDrive(char letter);
    // Free space (nullopt: the query fails).
    void setSpace(char letter, std::optional<DiskSpace> space);
    // Changes only the free bytes; a drive without space gets total = free.
    void setFreeBytes(char letter, std::uint64_t freeBytes);
    // Puts the drive on `volume`: drives set to one number share it (a test
    // sets the same space on each). A drive not set is a volume of its own,
    // whatever file system holds its folder; footprint() still reads the
    // real files.
    void setVolume(char letter, std::uint64_t volume);
    int spaceQueries() const { return spaceQueries_; } // diskFreeSpace calls, for any root
    int typeQueries(char letter) const;                // driveType calls for this letter

    std::vector<std::string> logicalDrives() override;
    int driveType(const std::string& root) override;
    std::optional<DiskSpace> diskFreeSpace(const std::string& root) override;
    std::optional<std::filesystem::path> nativePath(const std::string& drivePath) override;
    std::optional<std::uint64_t> volumeSerialNumber(const std::string& root) override;

private:
    std::map<char, Drive> drives_;
    std::map<char, int> typeQueries_;
    std::map<char, std::uint64_t> volumes_;
    int spaceQueries_ = 0;
};

} // namespace drives
