#pragma once
// A real small file system for the tests that need one (a full drive, a drive
// that cannot be written): the calling test runs itself again, alone, in a
// private mount namespace (under `unshare`, as root, or as a user where user
// namespaces are allowed) with a fresh tmpfs mounted at a temporary folder.
// Where no such namespace can be made the test skips with a message.
//
//     TEST(Suite, name) {
//         const auto mount = smalldrive::mountForThisTest({12});
//         if (!mount)
//             return; // the test ran inside, and its result is this one's
//         ... the test, with *mount as the drive's folder
//     }

#include "platform/drives/MappedDriveService.h"
#include "platform/settings/IniSettingsStore.h"

#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace smalldrive {

struct Options {
    int mebibytes = 12;
    // Mounted read-only once its log folder has been made there.
    bool readOnly = false;
    // The test records: without the private sound server it skips.
    bool records = false;
};

// Inside the namespace: the folder where the tmpfs is mounted. Outside: runs
// the calling test inside, reports its failure or skip, and gives nullopt.
std::optional<std::string> mountForThisTest(const Options& options);

// The program's home for a run on the small drive: a private data folder with
// the capture control registered, a settings store, and a drive map with the
// small drive as C: (a fixed disk, whatever tmpfs would be taken for).
class ProgramHome {
public:
    explicit ProgramHome(const std::string& mount);
    settings::IniSettingsStore& store() { return *store_; }
    drives::MappedDriveService& drives() { return *drives_; }
    std::string logFolder() const { return mount_ + "/Veldoran Log Data"; }
    // 44100 Hz, 16 bits, stereo: 176,400 bytes a second.
    void setLargestFormat();
    void setLimits(int reserveMb, bool autoDelete);

private:
    QTemporaryDir dir_;
    std::string mount_;
    std::unique_ptr<settings::IniSettingsStore> store_;
    std::unique_ptr<drives::MappedDriveService> drives_;
};

std::uint64_t freeBytes(const std::string& folder);
// The names in a folder, sorted.
std::vector<std::string> filesIn(const std::string& folder);
// A file of `bytes` bytes (no file system compresses tmpfs's).
void writeFile(const std::string& path, std::uint64_t bytes);

} // namespace smalldrive
