/*
 * Runs the logger through simulated time and inspects what it leaves on disk. A rig writes
 * settings and a drive map into a temporary home, puts a fake sound card in place, and only then
 * builds the capture control, the list and the recorder. After start(), record() feeds audio first
 * and moves the fake clock afterwards; the check methods then hold state_ and the list against the
 * folders and return text, empty when nothing differs. The free functions measure WAV headers,
 * file systems and /proc, and need no rig.
 */
#include "tests/soak/SoakRig.h"

#include "core/SettingsKeys.h"
#include "logger/DriveInventory.h"
#include "logger/Settings.h"
#include "tests/support/ServerRegistration.h"

#include <QCoreApplication>
#include <QDateTime>

#include <sndfile.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace soak {

namespace fs = std::filesystem;

namespace {

// What the fake sound card hands over at once: one of the control's buffers
// (BufferSize 20,000 in the window's state). Two are queued, so each piece is
// written before the device could have to hold any.
constexpr std::size_t kPieceBytes = 20'000;

std::uint32_t le32(const unsigned char* p)
{
    // The bytes 24 08 00 00 give 0x0824, or 2084, whatever the host's byte order. The top byte is
    // widened to unsigned first, so that a value of 0x80 or more is not shifted into the sign bit
    // of an int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Length and ending decide: twelve characters of time, the space and ".wav" make 17.
bool isRecordingName(const std::string& name)
{
    // "yyMMddHHmmss .wav"
    return name.size() == 17 && name.ends_with(" .wav");
}

} // namespace

// Where no RIFF header or data chunk is found, the fields keep their defaults and headerMatches()
// is false: an offset and size of 0 fit only an empty file, which the RIFF size rules out.
WavCheck checkWav(const fs::path& path)
{
    WavCheck check;
    std::error_code error;
    check.fileBytes = fs::file_size(path, error);
    std::ifstream in(path, std::ios::binary);
    unsigned char head[12]{};
    if (!in.read(reinterpret_cast<char*>(head), 12) || std::string(reinterpret_cast<char*>(head), 4) != "RIFF")
        return check;
    check.riffSize = le32(head + 4);
    // The chunks after "WAVE", to the data chunk.
    std::uint64_t at = 12;
    unsigned char chunk[8]{};
    // Other chunks may stand before the audio. After a "fmt " chunk of 16 bytes, `at` is 12 + 8 +
    // 16 = 36; a data chunk there gives dataOffset 44.
    while (in.seekg(static_cast<std::streamoff>(at)) && in.read(reinterpret_cast<char*>(chunk), 8)) {
        const std::uint32_t size = le32(chunk + 4);
        if (std::string(reinterpret_cast<char*>(chunk), 4) == "data") {
            check.dataSize = size;
            check.dataOffset = at + 8;
            break;
        }
        // RIFF chunks start on even offsets; the pad byte after an odd chunk is not counted in its
        // size.
        at += 8 + size + (size & 1);
    }
    // libsndfile expects a zero format field when it opens such a file for reading, hence the
    // cleared struct.
    SF_INFO info{};
    if (SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info)) {
        check.sndfileFrames = info.frames;
        sf_close(file);
    }
    return check;
}

std::int64_t freeBytes(const fs::path& folder)
{
    struct statvfs s {};
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. The -1 of a
    // failed call makes checkDisk() report the drive as below the reserve.
    return statvfs(folder.c_str(), &s) == 0 ? static_cast<std::int64_t>(s.f_bavail) * s.f_frsize : -1;
}

bool mountDrives(const std::vector<fs::path>& folders, int mebibytes)
{
    bool mounted = true;
    const std::string size = "size=" + std::to_string(mebibytes) + "m";
    for (const fs::path& folder : folders) {
        fs::create_directories(folder);
        // The mount stands before `&& mounted`, so one refused folder does not keep the later ones
        // from being tried.
        mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) == 0 && mounted;
    }
    return mounted;
}

std::uint64_t checksum(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::uint64_t hash = 14695981039346656037ull;
    char block[65536];
    // The last, partial block makes read() fail but leaves gcount() above 0, so it is still
    // hashed; the next read gets 0 bytes and ends the loop.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i)
            hash = (hash ^ static_cast<unsigned char>(block[i])) * 1099511628211ull;
    }
    return hash;
}

void fillToTheLastByte(const fs::path& folder, const std::string& name)
{
    const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const std::string block(1 << 20, '\x55');
    // Smaller and smaller pieces, to the last byte the file system takes.
    for (std::size_t piece = block.size(); piece > 0; piece /= 2) {
        // A full or short write ends this loop, and half the size is tried next, from 1 MiB down
        // to a single byte.
        while (::write(fd, block.data(), piece) == static_cast<ssize_t>(piece)) {
        }
    }
    ::close(fd);
}

std::int64_t residentKb()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0, resident = 0;
    statm >> size >> resident;
    // statm counts pages, so 1000 resident pages of 4096 bytes give 4000.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::string descriptorList()
{
    // The descriptor that reads the folder is listed too, so there is one line more than
    // openDescriptors() counts.
    std::string list;
    std::error_code error;
    for (auto it = fs::directory_iterator("/proc/self/fd", error); !error && it != fs::directory_iterator();
         it.increment(error))
        list += it->path().filename().string() + " -> " + fs::read_symlink(it->path(), error).string() + "\n";
    return list;
}

int poolThreads()
{
    int count = 0;
    std::error_code error;
    for (auto it = fs::directory_iterator("/proc/self/task", error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        std::string name;
        std::getline(std::ifstream(it->path() / "comm"), name);
        // Linux keeps 15 characters of a thread's name, and this one has exactly 15, so the whole
        // name can be compared.
        count += name == "Thread (pooled)";
    }
    return count;
}

int ownDescriptors()
{
    // Takes one descriptor off for each pooled thread: 40 open with 6 such threads gives 34.
    return openDescriptors() - poolThreads();
}

int openDescriptors()
{
    int count = 0;
    std::error_code error;
    for (auto it = fs::directory_iterator("/proc/self/fd", error); !error && it != fs::directory_iterator();
         it.increment(error))
        ++count;
    return count - 1; // the iterator's own
}

// The order matters: the server is registered before the control is created, the drive map is
// written before the service is given its path, and the fake device is in place before the control
// exists.
Rig::Rig(const std::vector<fs::path>& drives, bool autoDelete) : drives_(drives), audio_(kPieceBytes, '\0')
{
    // A repeating wave around 0x80, the midpoint of unsigned 8-bit audio: i = 0 gives 96 and i = 9
    // gives 159, the lowest and highest values.
    for (std::size_t i = 0; i < audio_.size(); ++i)
        audio_[i] = static_cast<char>(0x80 + (i * 7 % 64) - 32);
    const std::string home = home_.path().toStdString();
    testsupport::registerServer(PELTAVOX_LIBRARY, home + "/data");
    fs::create_directories(home + "/config");
    {
        // The inner scope closes the stream, so the map is completely on disk before the drive
        // service is made.
        std::ofstream map(home + "/config/drives.ini");
        for (std::size_t i = 0; i < drives_.size(); ++i)
            map << static_cast<char>('C' + i) << '=' << drives_[i].string() << '\n'
                << static_cast<char>('C' + i) << ".Type=3\n";
    }
    store_ = std::make_unique<settings::IniSettingsStore>(home + "/config/Veldoran.ini");
    namespace keys = core::keys;
    store_->saveSetting(keys::kRecordProperties, keys::kSamples, "0");  // 8000 Hz
    store_->saveSetting(keys::kRecordProperties, keys::kBits, "0");     // 8 bits
    store_->saveSetting(keys::kRecordProperties, keys::kChannels, "0"); // mono
    store_->saveSetting(keys::kLimits, keys::kMaxTime, "1");
    store_->saveSetting(keys::kLimits, keys::kReserve, std::to_string(kReserveMb));
    store_->saveSetting(keys::kLimits, keys::kAutoDelete, autoDelete ? "1" : "0");
    for (std::size_t i = 0; i < drives_.size(); ++i)
        store_->saveSetting(keys::kGoodDrives, "Drive" + std::to_string(i), std::string(1, static_cast<char>('C' + i)) + ":");
    driveService_ = std::make_unique<drives::MappedDriveService>(home + "/config/drives.ini");

    previousDevice_ = wavein::setWaveInputForTesting(&device_);
    control_ = std::make_unique<logger::CaptureControl>();
    list_ = std::make_unique<library::PlaybackList>(state_, *driveService_);
    list_->resize(320, 480);
    list_->show();
    ctx_ = std::make_unique<logger::LoggerContext>(logger::LoggerContext{
        state_, *store_, *driveService_, clock_, *control_, nullptr, this, [] { QCoreApplication::processEvents(); }});
    recorder_ = std::make_unique<logger::LogRecorder>(*ctx_);
    // Answers at once, so no box waits for a user in an unattended run; boxes() tells how many
    // were asked for.
    previousPresenter_ = ui::setMessageBoxPresenter([this](const ui::MessageBoxRequest&) {
        ++boxes_;
        return ui::MessageResult::Ok;
    });
    clock_.setNow(QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0)));
}

Rig::~Rig()
{
    // The recorder was built on a context that refers to the control, so it goes first. Events
    // still posted are run before the presenter and the wave input are put back.
    recorder_.reset();
    control_.reset();
    QCoreApplication::processEvents();
    ui::setMessageBoxPresenter(previousPresenter_);
    wavein::setWaveInputForTesting(previousDevice_);
}

bool Rig::start()
{
    // Without a created control nothing is loaded or started.
    if (!control_->isCreated())
        return false;
    logger::LoadSettings(*ctx_);
    logger::EnumerateDrives(*ctx_);
    logger::LoadGoodDrives(*ctx_);
    logger::RefreshDriveSpace(*ctx_);
    rescanLogList();
    recorder_->requestStart();
    return control_->recording();
}

std::int64_t Rig::record(int ms)
{
    // At 8 bytes a millisecond, 60,000 ms is 480,000 bytes, delivered as 24 full pieces; 3000 ms
    // is one of 20,000 and one of 4000.
    const std::int64_t bytes = ms * kBytesPerSecond / 1000;
    for (std::int64_t given = 0; given < bytes;) {
        const auto piece = static_cast<std::size_t>(std::min<std::int64_t>(bytes - given, kPieceBytes));
        device_.deliver(std::string_view(audio_.data(), piece));
        // Lets the control deal with this piece before the next is delivered.
        QCoreApplication::processEvents();
        given += static_cast<std::int64_t>(piece);
    }
    clock_.advance(ms);
    recorder_->elapsedTick();
    // The fake keeps a record of every call for the tests that look at it;
    // kept over a year it would be the one thing that grows.
    device_.clearCalls();
    return bytes;
}

void Rig::stop()
{
    recorder_->requestStop();
    QCoreApplication::processEvents();
}

bool Rig::rescanLogList()
{
    // start() calls this directly; the logger can reach it too, since the rig is handed to the
    // context as its hooks.
    return list_->RefreshPlaybackList();
}

std::string Rig::checkDisk()
{
    // Findings are gathered over all drives, so one call can report several.
    std::string problems;
    const std::string recording = control_->fileName();
    std::set<std::string> catalogued;
    // Keys have the form "C:/name", the same form the folder entries are looked up in below.
    for (const core::LogEntry& log : state_.logCatalog)
        catalogued.insert(log.drive + '/' + log.name);
    for (std::size_t d = 0; d < drives_.size(); ++d) {
        const std::string drive = std::string(1, static_cast<char>('C' + d)) + ":";
        // Each log starts with the reserve and the margin free, and is smaller
        // than the margin: no drive ever goes below the reserve.
        const std::int64_t free = freeBytes(drives_[d]);
        if (free < kReserveMb * 1'000'000LL)
            problems += drive + " has " + std::to_string(free) + " bytes free, below the reserve; ";
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(logFolder(d), error)) {
            const std::string name = entry.path().filename().string();
            // The log being recorded is exempt from the name and catalogue checks, as it may still
            // bear its recording name.
            if (entry.path().string() == recording) {
                // The drive was chosen with the reserve and the margin free
                // before this log took what it holds now.
                const std::int64_t taken = static_cast<std::int64_t>(entry.file_size()) + 8192;
                // Adding back what the log took estimates the free space at its start. With
                // 10,100,000 free and a file of 480,044, the sum with the 8192 allowance is
                // 10,588,236, above the 10,500,000 required.
                if (free + taken < kReserveMb * 1'000'000LL + kChoiceMargin)
                    problems += "the log on " + drive + " was started without the reserve and margin free; ";
                continue;
            }
            if (isRecordingName(name))
                problems += "a recording name is left over: " + drive + name + "; ";
            else if (!catalogued.count(drive + '/' + name))
                problems += "not a catalogued log: " + drive + name + "; ";
        }
        // A folder that cannot be opened gives an empty loop, so without this test it would pass
        // as one with no stray files.
        if (error)
            problems += "the log folder of " + drive + " cannot be read: " + error.message() + "; ";
    }
    return problems;
}

std::string Rig::checkAgainstRebuild()
{
    core::ProgramState fresh;
    // Only the choice of drives is carried over; the rebuilt catalogue has to come from the
    // refresh.
    fresh.goodDrives = state_.goodDrives;
    library::PlaybackList rebuilt(fresh, *driveService_);
    rebuilt.RefreshPlaybackList();
    std::string problems;
    if (fresh.logCatalog.size() != state_.logCatalog.size())
        problems += "catalogue of " + std::to_string(state_.logCatalog.size()) + " logs, a rebuild finds " +
                    std::to_string(fresh.logCatalog.size()) + "; ";
    // Runs only when the sizes agree, which keeps `k` valid in both catalogues, and stops at the
    // first difference.
    for (std::size_t k = 0; problems.empty() && k < fresh.logCatalog.size(); ++k) {
        if (fresh.logCatalog.path(k) != state_.logCatalog.path(k))
            problems += "catalogue entry " + std::to_string(k) + " is " + state_.logCatalog.path(k) +
                        ", a rebuild has " + fresh.logCatalog.path(k) + "; ";
    }
    if (rebuilt.count() != list_->count())
        problems += "list of " + std::to_string(list_->count()) + " lines, a rebuild shows " +
                    std::to_string(rebuilt.count()) + "; ";
    // Skipped after any earlier finding, so rows are compared only when both lists are equally
    // long.
    for (int row = 0; problems.empty() && row < rebuilt.count(); ++row) {
        if (rebuilt.text(row) != list_->text(row) || rebuilt.itemData(row) != list_->itemData(row))
            problems += "line " + std::to_string(row) + " is \"" + list_->text(row).toStdString() +
                        "\", a rebuild shows \"" + rebuilt.text(row).toStdString() + "\"; ";
    }
    return problems;
}

} // namespace soak
