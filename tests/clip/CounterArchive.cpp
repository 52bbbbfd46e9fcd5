/*
 * Lays out log folders, a drive map and settings in a temporary folder, writes WAV logs into them
 * and reads finished clips back for checking. The constructor's folders and files are what the
 * other methods work on; writeLog then makes a log, and indexLog can add a row for a file that is
 * already there. Settings, map and index are opened afresh by each call that needs them, so a
 * change by selectDrives or indexLog reaches the next lookup. writeLog and ClipAudio::counter must
 * agree on how a counter is split over left and right, and firstCounterStep rests on that.
 */
#include "tests/clip/CounterArchive.h"

#include "archive/LogFromFile.h"
#include "archive/clip/ClipTime.h"
#include "platform/drives/MappedDriveService.h"
#include "platform/settings/IniSettingsStore.h"
#include "tests/support/PrivateHome.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fstream>
#include <iterator>

namespace cliptest {
namespace {

namespace fs = std::filesystem;

// A recording stamp "270102143000" of a UTC time.
std::string stamp(std::int64_t us)
{
    // The text is like "2027-01-02 14:30:00.000"; the pairs at 2, 5, 8, 11, 14 and 17 make
    // "270102143000", with the century and the fraction dropped.
    const std::string t = clip::clipTimeText(us, true);
    return t.substr(2, 2) + t.substr(5, 2) + t.substr(8, 2) + t.substr(11, 2) + t.substr(14, 2) + t.substr(17, 2);
}

// A WAV holds 8-bit samples unsigned, hence U8; a width other than 8 or 24 is written as 16 bits.
int subtypeOf(int bits) { return bits == 8 ? SF_FORMAT_PCM_U8 : bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16; }

} // namespace

std::int64_t utcUs(const std::string& text)
{
    // EXPECT, since gtest's ASSERT cannot leave a function that returns a value: a bad text fails
    // the test, and the caller still gets reading.us.
    const clip::TimeReading reading = clip::readClipTime(text, 0, true);
    EXPECT_TRUE(reading.ok) << reading.error;
    return reading.us;
}

CounterArchive::CounterArchive() : folder_("clip")
{
    // sf_open makes no folders, so the log folders must be there before writeLog. "out" lies
    // beside the drives, so logBytes leaves out what is written there.
    for (const char* sub : {"c/Veldoran Log Data", "d/Veldoran Log Data", "out"})
        fs::create_directories(root() / sub);
    std::ofstream(root() / "drives.ini") << "C=" << (root() / "c").string() << "\nD=" << (root() / "d").string()
                                         << "\nC.Type=3\nD.Type=3\n";
    settings::IniSettingsStore store((root() / "Veldoran.ini").string());
    store.saveSetting("GoodDrives", "Drive0", "C:");
    store.saveSetting("GoodDrives", "Drive1", "D:");
}

void CounterArchive::selectDrives(const std::vector<std::string>& drives)
{
    settings::IniSettingsStore store((root() / "Veldoran.ini").string());
    // Without this a shorter list would leave old entries behind: after {"c:"} alone, Drive1 would
    // still select D:.
    store.deleteSection("GoodDrives");
    for (std::size_t i = 0; i < drives.size(); ++i)
        store.saveSetting("GoodDrives", "Drive" + std::to_string(i), drives[i]);
}

fs::path CounterArchive::logFolder(char drive) const
{
    // A letter other than 'C', a small 'c' too, gives the folder of D:.
    return root() / (drive == 'C' ? "c" : "d") / "Veldoran Log Data";
}

std::string CounterArchive::writeLog(char drive, const std::string& start, std::int64_t frames,
                                     std::int64_t firstValue, LogAudio audio, int level)
{
    const std::int64_t from = utcUs(start);
    // 441000 frames at 44100 a second are 10,000,000 us, so a start at 14:30:00 gives the end
    // "143010"; substr(6) drops the date. Multiplying first keeps the part of a second that
    // dividing first would lose.
    const std::string end = stamp(from + frames * 1'000'000 / audio.samplesPerSec).substr(6);
    const std::string path = (logFolder(drive) / (stamp(from) + "  - " + end + ".wav")).string();
    SF_INFO info{};
    info.samplerate = audio.samplesPerSec;
    info.channels = audio.channels;
    info.format = SF_FORMAT_WAV | subtypeOf(audio.bitsPerSample);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    if (!file)
        return path;
    // The counter needs two 16-bit samples for its 32 bits: 70000 (0x11170) becomes 4464 on the
    // left and 1 on the right.
    const bool counter = audio.samplesPerSec == kRate && audio.bitsPerSample == 16 && audio.channels == 2;
    std::vector<short> block;
    for (std::int64_t n = 0; n < frames; ++n) {
        const auto value = static_cast<std::uint32_t>(firstValue + n);
        if (counter) {
            block.push_back(static_cast<short>(value & 0xFFFF));
            block.push_back(static_cast<short>(value >> 16));
        } else
            block.insert(block.end(), static_cast<std::size_t>(audio.channels),
                         static_cast<short>(level + n * audio.step));
        // Samples are added a whole frame at a time, so a block is a multiple of the channels, as
        // sf_write_short demands. The second condition writes out the last, shorter block.
        if (block.size() >= 65536 || n + 1 == frames) {
            const auto count = static_cast<sf_count_t>(block.size());
            EXPECT_EQ(sf_write_short(file, block.data(), count), count);
            block.clear();
        }
    }
    sf_close(file);
    return path;
}

void CounterArchive::indexLog(const std::string& path, char drive, std::int64_t chain, std::int64_t chainFrame,
                              std::int64_t originUs)
{
    archive::ArchiveIndex index(indexPath().string(), archive::ArchiveIndex::Mode::Write);
    ASSERT_TRUE(index.isOpen()) << index.problem();
    // The file must be written by now. What is read from it is the base of the row; the lines
    // below replace its ending, times and chain.
    archive::FileLog file = archive::logFromFile(std::string(1, drive) + ":", path);
    ASSERT_TRUE(file.ok) << path << " " << file.problem;
    archive::IndexedLog log = file.log;
    log.ending = archive::LogEnding::Rollover;
    log.precision = archive::TimePrecision::Device;
    log.chain = chain;
    log.chainFrame = chainFrame;
    log.chainOriginUs = originUs;
    // Frame 441000 of a chain starts 10 s after originUs. An origin some microseconds past the
    // second thus shows in the row, though the file's name cannot hold it.
    log.firstFrameUs = originUs + chainFrame * 1'000'000 / log.samplesPerSec;
    EXPECT_NE(index.addLog(log), 0) << index.problem();
}

clip::ClipSources CounterArchive::sources(std::int64_t fromUs, std::int64_t toUs)
{
    settings::IniSettingsStore store((root() / "Veldoran.ini").string());
    drives::MappedDriveService drives((root() / "drives.ini").string(), drives::MappedDriveService::Access::ReadOnly);
    if (!fs::exists(indexPath()))
        return clip::findClipSources(store, drives, nullptr, fromUs, toUs);
    archive::ArchiveIndex index(indexPath().string(), archive::ArchiveIndex::Mode::Read);
    return clip::findClipSources(store, drives, &index, fromUs, toUs);
}

clip::ClipSources CounterArchive::indexedSources(std::int64_t fromUs, std::int64_t toUs)
{
    settings::IniSettingsStore store((root() / "Veldoran.ini").string());
    drives::MappedDriveService drives((root() / "drives.ini").string(), drives::MappedDriveService::Access::ReadOnly);
    archive::ArchiveIndex index(indexPath().string(), archive::ArchiveIndex::Mode::Read);
    EXPECT_TRUE(index.isOpen()) << index.problem();
    return clip::findIndexedClipSources(store, drives, index, fromUs, toUs);
}

std::map<std::string, std::string> CounterArchive::logBytes() const
{
    std::map<std::string, std::string> files;
    for (const char* sub : {"c", "d"})
        for (const auto& entry : fs::recursive_directory_iterator(root() / sub)) {
            if (!entry.is_regular_file())
                continue;
            files[entry.path().string()] = testsupport::readFile(entry.path());
        }
    return files;
}

std::uint32_t ClipAudio::counter(std::int64_t frame) const
{
    // libsndfile gives a 16-bit sample in the top half of an int. The cast to unsigned comes
    // before the shift, so a left sample with its top bit set brings no sign bits into the high
    // half. 4464 and 1 give 4464 + 65536 = 70000.
    const auto at = static_cast<std::size_t>(frame * format.channels);
    const auto lo = static_cast<std::uint32_t>(samples[at]) >> 16;
    const auto hi = static_cast<std::uint32_t>(samples[at + 1]) >> 16;
    return lo | hi << 16;
}

ClipAudio readClip(const fs::path& path)
{
    ClipAudio audio;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    if (!file)
        return audio;
    const int sub = info.format & SF_FORMAT_SUBMASK;
    audio.format = {info.samplerate, sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_S8 ? 8
                                     : sub == SF_FORMAT_PCM_24                         ? 24
                                                                                       : 16,
                    info.channels};
    // Read to its end: a FLAC streamed to a reader says no length (its totals
    // "unknown"), which libsndfile gives as a length it cannot hold.
    std::vector<int> block(static_cast<std::size_t>(65536 * info.channels));
    // The last read can be shorter than the block, so `got` bounds the copy; otherwise samples of
    // the read before would be repeated.
    for (sf_count_t got; (got = sf_readf_int(file, block.data(), 65536)) > 0;)
        audio.samples.insert(audio.samples.end(), block.begin(), block.begin() + got * info.channels);
    sf_close(file);
    return audio;
}

std::int64_t firstCounterStep(const ClipAudio& audio, std::int64_t from, std::int64_t to, std::uint32_t first)
{
    // The sum wraps at 2^32 as the stored counter does. `to` itself is not looked at and must not
    // pass the clip's end, since counter() does not check its index.
    for (std::int64_t k = from; k < to; ++k)
        if (audio.counter(k) != first + static_cast<std::uint32_t>(k - from))
            return k;
    return to;
}

} // namespace cliptest
