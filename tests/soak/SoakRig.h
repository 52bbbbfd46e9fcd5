#pragma once
// The logger assembled as the program assembles it, over real small drives:
// the real settings store (an INI file), the real drive service (a drive map
// of folders, space from statvfs), the real capture control created by class
// identifier, the real playback list with its followed catalogue, and the two
// things a long run must control: the clock (a fake one the rig moves) and the
// sound card (a fake wave input the rig feeds as fast as the files take it).
//
// What the rig checks is what a user of a ring buffer relies on: the reserve
// is kept, the log folders hold logs and nothing else, the list is what a
// rebuild from the disk would show, and every finished log's header covers
// exactly its audio.

#include "core/ProgramState.h"
#include "library/PlaybackList.h"
#include "logger/CaptureControl.h"
#include "logger/LoggerContext.h"
#include "logger/LogRecorder.h"
#include "logger/PlaybackHooks.h"
#include "platform/clock/testing/FakeClock.h"
#include "platform/drives/MappedDriveService.h"
#include "platform/settings/IniSettingsStore.h"
#include "platform/wavein/testing/FakeWaveInput.h"
#include "ui/MessageBox.h"

#include <QTemporaryDir>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace soak {

// 8000 Hz, 8 bits, mono: a minute is 480,000 bytes.
constexpr std::int64_t kBytesPerSecond = 8000;
constexpr int kReserveMb = 10;
// The drive choice's margin above the reserve (logger/DriveChoice.h).
constexpr std::int64_t kChoiceMargin = 500'000;

// The RIFF sizes of a WAV file against its length, and its audio as
// libsndfile reads it.
struct WavCheck {
    std::uint64_t fileBytes = 0;
    std::uint32_t riffSize = 0;  // as the header says
    std::uint32_t dataSize = 0;  // as the header says
    std::uint64_t dataOffset = 0;
    std::int64_t sndfileFrames = -1; // -1: libsndfile cannot read it
    // The header covers exactly the file: RIFF size = length - 8, and the data
    // chunk, with the pad byte that follows odd data, ends the file.
    bool headerMatches() const
    {
        return riffSize + 8ull == fileBytes && dataOffset + dataSize + (dataSize & 1) == fileBytes;
    }
};
WavCheck checkWav(const std::filesystem::path& path);

// Space on the file system of a folder, from statvfs (as the drive service).
std::int64_t freeBytes(const std::filesystem::path& folder);

// Inside a private mount namespace: a tmpfs of `mebibytes` on each of the
// folders, made where missing; false where the mount is refused (the folders
// are then plain folders on the file system they are on).
bool mountDrives(const std::vector<std::filesystem::path>& folders, int mebibytes);

// A 64-bit FNV-1a hash of a file's bytes.
std::uint64_t checksum(const std::filesystem::path& path);

// Another program fills the file system of `folder` to the last byte with a
// file of its own, named `name`.
void fillToTheLastByte(const std::filesystem::path& folder, const std::string& name);

// Resident pages and open descriptors of this process.
std::int64_t residentKb();
int openDescriptors();
// Qt's painting hands work to Qt's global thread pool, whose idle threads stay
// for half a minute, up to one a core, each holding the descriptor of its event
// loop: the threads of that pool that are there now, and the open descriptors
// less theirs.
int poolThreads();
int ownDescriptors();
// What each open descriptor is, a line each.
std::string descriptorList();

class Rig : public logger::PlaybackHooks {
public:
    // `drives`: the folders that are C:, D:, ... in that order.
    explicit Rig(const std::vector<std::filesystem::path>& drives, bool autoDelete = true);
    ~Rig() override;

    // Reads the settings, the drives and the list, and starts recording.
    bool start();
    // Audio for `ms` of the fake clock, in pieces no larger than the
    // control's buffers, each written before the next; then the clock moves
    // and tmrElapsed ticks. Returns the bytes given.
    std::int64_t record(int ms);
    void stop();

    // Cheap, after every rollover: the reserve on every drive, only logs in
    // the folders, no stray recording name. "" when all hold, else what failed.
    std::string checkDisk();
    // The list and catalogue against a fresh list over a fresh state.
    std::string checkAgainstRebuild();

    logger::CaptureControl& control() { return *control_; }
    core::ProgramState& state() { return state_; }
    library::PlaybackList& list() { return *list_; }
    std::filesystem::path logFolder(std::size_t drive) const { return drives_[drive] / "Veldoran Log Data"; }
    std::size_t driveCount() const { return drives_.size(); }
    int boxes() const { return boxes_; }

    bool rescanLogList() override;
    void loadSelectedLog(bool) override {}

private:
    QTemporaryDir home_;
    std::vector<std::filesystem::path> drives_;
    std::unique_ptr<settings::IniSettingsStore> store_;
    std::unique_ptr<drives::MappedDriveService> driveService_;
    clk::FakeClock clock_;
    wavein::FakeWaveInput device_;
    wavein::WaveInput* previousDevice_ = nullptr;
    std::unique_ptr<logger::CaptureControl> control_;
    core::ProgramState state_;
    std::unique_ptr<library::PlaybackList> list_;
    std::unique_ptr<logger::LoggerContext> ctx_;
    std::unique_ptr<logger::LogRecorder> recorder_;
    ui::MessageBoxPresenter previousPresenter_;
    int boxes_ = 0;
    std::string audio_; // one piece of the input
};

} // namespace soak
