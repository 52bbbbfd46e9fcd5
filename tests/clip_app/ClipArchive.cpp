/*
 * Sets up an archive on disk, runs the clip program over it as a child process and turns the
 * resulting audio into text that tests can compare. The constructor lays out the folders that
 * runInto later gives the child as its home, configuration and data, so the paths in both must
 * match. A log is written before it is indexed, since indexLog reads the header and the identity
 * of an existing file. Snapshots taken before and after a run show what it changed.
 */
#include "tests/clip_app/ClipArchive.h"

#include "archive/clip/ClipTime.h"
#include "platform/settings/IniSettingsStore.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <QProcess>

#include <cstdio>
#include <fstream>
#include <iterator>

#include <sys/stat.h>

namespace cliptest {
namespace {

namespace fs = std::filesystem;

QStringList argumentsOf(const std::vector<std::string>& args)
{
    QStringList list;
    for (const std::string& arg : args)
        list << QString::fromStdString(arg);
    return list;
}

// "2027-01-01 14:28:00" as a log's recording stamp "270101142800".
std::string stamp(std::int64_t us)
{
    const std::string t = clip::clipTimeText(us, true);
    return t.substr(2, 2) + t.substr(5, 2) + t.substr(8, 2) + t.substr(11, 2) + t.substr(14, 2) + t.substr(17, 2);
}

} // namespace

std::int64_t utcUs(const std::string& text)
{
    const clip::TimeReading reading = clip::readClipTime(text, 0, true);
    EXPECT_TRUE(reading.ok) << reading.error;
    return reading.us;
}

ClipArchive::ClipArchive(const fs::path& mount)
{
    // With a mount given, folder_ stays empty and the archive goes straight into that folder;
    // otherwise the member holds the temporary folder for as long as the archive lives.
    if (mount.empty()) {
        folder_.emplace("clip-app");
        root_ = folder_->path();
    } else
        root_ = mount;
    // "work" and "home" stay outside snapshot(), so a clip written there does not count as a
    // change to the archive.
    for (const char* sub : {"home", "config/Veldoran", "data", "work", "c/Veldoran Log Data", "d/Veldoran Log Data"})
        fs::create_directories(root_ / sub);
    std::ofstream(mapPath()) << "C=" << (root_ / "c").string() << "\nD=" << (root_ / "d").string() << "\n";
    settings::IniSettingsStore store((root_ / "config/Veldoran/Veldoran.ini").string());
    store.saveSetting("GoodDrives", "Drive0", "C:");
    store.saveSetting("GoodDrives", "Drive1", "D:");
}

fs::path ClipArchive::logFolder(char drive) const
{
    return root_ / (drive == 'C' ? "c" : "d") / "Veldoran Log Data";
}

std::string ClipArchive::writeLog(char drive, const std::string& start, int seconds, int value)
{
    const std::int64_t from = utcUs(start);
    // The widening keeps long logs right: 3600 s are 3,600,000,000 us, more than a 32-bit int
    // holds.
    const std::string end = stamp(from + std::int64_t(seconds) * 1'000'000).substr(6);
    const std::string path = (logFolder(drive) / (stamp(from) + "  - " + end + ".wav")).string();
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    if (!file)
        return path;
    const std::vector<short> samples(std::size_t(kRate) * seconds, short(value));
    EXPECT_EQ(sf_write_short(file, samples.data(), sf_count_t(samples.size())), sf_count_t(samples.size()));
    sf_close(file);
    return path;
}

void ClipArchive::indexLog(const std::string& path, char drive, const std::string& firstFrame, std::int64_t chain,
                           std::int64_t chainFrame, const std::string& chainOrigin)
{
    archive::ArchiveIndex index(indexPath().string(), archive::ArchiveIndex::Mode::Write);
    ASSERT_TRUE(index.isOpen()) << index.problem();
    // sf_open fills info from the header, so the file can be closed at once and info still used
    // below.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << path;
    sf_close(file);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
    archive::IndexedLog log;
    log.drive = std::string(1, drive) + ":";
    log.nativePath = path;
    log.name = fs::path(path).filename().string();
    log.samplesPerSec = info.samplerate;
    log.bitsPerSample = 16;
    log.channels = info.channels;
    log.frames = info.frames;
    log.ending = archive::LogEnding::Rollover;
    // The time is given apart from the file's name: a log named for 14:28:00 can start at
    // 14:28:00.250 here, which lets a test tell the index's times from those of the names.
    log.firstFrameUs = utcUs(firstFrame);
    log.precision = archive::TimePrecision::Device;
    log.chain = chain;
    log.chainFrame = chainFrame;
    log.chainOriginUs = utcUs(chainOrigin);
    // Device and inode name the file itself rather than its path, so stat has to come after the
    // log is written.
    log.fileDevice = st.st_dev;
    log.fileInode = st.st_ino;
    EXPECT_NE(index.addLog(log), 0) << index.problem();
}

ChildRun ClipArchive::runInto(const std::vector<std::string>& args, const std::vector<std::string>& reader) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Settings and data are looked for in the archive's folders and not in those of the user who
    // runs the tests. TZ matters as well, since the logs' names are local times.
    env.insert("HOME", QString::fromStdString((root_ / "home").string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((root_ / "config").string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((root_ / "data").string()));
    env.insert("TZ", "UTC");
    env.remove("VELDORAN_DEBUG_FILE");
    QProcess clip, sink;
    clip.setProcessEnvironment(env);
    clip.setWorkingDirectory(QString::fromStdString(work().string()));
    if (!reader.empty()) {
        // The pipe has to be set up before either process starts. From then on the clip's standard
        // output goes to the sink and cannot be read from `clip`.
        clip.setStandardOutputProcess(&sink);
        sink.setWorkingDirectory(QString::fromStdString(work().string()));
        sink.start(QString::fromStdString(reader[0]), argumentsOf({reader.begin() + 1, reader.end()}));
    }
    clip.start(VELDORAN_CLIP, argumentsOf(args));
    ChildRun run;
    // The reader first: its output is taken in while it runs, so that neither
    // waits on a full pipe; it ends when the clip's standard output closes.
    if (!reader.empty()) {
        EXPECT_TRUE(sink.waitForFinished(60000)) << reader[0] << " did not end";
    }
    // A clip that hangs is killed and waited for once more, so that its exit status is settled
    // before it is read.
    if (!clip.waitForFinished(60000)) {
        clip.kill();
        clip.waitForFinished(5000);
        ADD_FAILURE() << "veldoran-clip did not end";
    }
    // A crash or a kill leaves no meaningful exit code; -1 keeps it apart from a normal end.
    run.exitCode = clip.exitStatus() == QProcess::NormalExit ? clip.exitCode() : -1;
    run.err = clip.readAllStandardError().toStdString();
    if (reader.empty()) {
        run.out = clip.readAllStandardOutput().toStdString();
    } else {
        // With a reader, `out` is what the reader printed, and its errors follow the clip's in
        // `err`; the exit code is still the clip's.
        run.out = sink.readAllStandardOutput().toStdString();
        run.err += sink.readAllStandardError().toStdString();
    }
    return run;
}

ChildRun ClipArchive::run(const std::vector<std::string>& args) const
{
    return runInto(args, {});
}

std::map<std::string, std::string> ClipArchive::snapshot() const
{
    std::map<std::string, std::string> files;
    for (const char* sub : {"c", "d", "config", "data"})
        for (const auto& entry : fs::recursive_directory_iterator(root_ / sub)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().string()] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        }
    return files;
}

std::optional<Runs> runsOf(const fs::path& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return std::nullopt;
    std::optional<Runs> runs;
    // Another rate or more channels leave `runs` without a value, and the file is still closed
    // below. A fitting file without frames gives an empty list instead.
    if (info.samplerate == kRate && info.channels == 1) {
        runs.emplace();
        std::vector<short> block(65536);
        for (sf_count_t n; (n = sf_read_short(file, block.data(), sf_count_t(block.size()))) > 0;)
            for (sf_count_t i = 0; i < n; ++i) {
                // The last run carries over from block to block: 84000 equal samples, read as
                // 65536 and 18464, stay one run.
                if (runs->empty() || runs->back().first != block[i])
                    runs->emplace_back(block[i], 0);
                ++runs->back().second;
            }
    }
    sf_close(file);
    return runs;
}

std::string runsText(const Runs& runs)
{
    // Gives text such as "2000 x 242000, 0 x 478000", so that a failed comparison prints readable
    // runs; an empty list gives "".
    std::string text;
    for (const auto& [value, frames] : runs)
        text += (text.empty() ? "" : ", ") + std::to_string(value) + " x " + std::to_string(frames);
    return text;
}

} // namespace cliptest
