// A log read through LogSoundFile is the log libsndfile reads from its path:
// the same header (format, frames), the same words when it cannot be read, and
// the same bytes and samples from any frame in reads small and large, for
// logs whole, cut short, with tags, compressed, and files that are no audio.

#include "archive/LogSoundFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace archivetest {
namespace {

namespace fs = std::filesystem;

// Wave and Flac take the same way through makeFile: what is written depends on FileCase::format,
// so a Flac case has to name a FLAC format too.
enum class Make { Wave, WaveCutShort, WaveWithTags, Flac, Text, Nothing, Folder };

struct FileCase {
    const char* name;
    Make make;
    int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    int samplesPerSec = 44100;
    int channels = 2;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FileCase.
void PrintTo(const FileCase& c, std::ostream* out)
{
    *out << c.name;
}

// More frames than one read-ahead holds, so that reads cross its ends.
constexpr sf_count_t kFrames = 100'003;

std::string makeFile(const testsupport::TempFolder& folder, const FileCase& c)
{
    const std::string path = folder / "log";
    switch (c.make) {
    case Make::Nothing:
        return path;
    case Make::Folder:
        fs::create_directory(path);
        return path;
    case Make::Text:
        // The text opens with the first four bytes of a WAVE, so those alone must not make it pass
        // for audio. The unnamed stream closes at the end of the statement, before anything reads
        // the file.
        std::ofstream(path) << "RIFF this is a note, not audio\n";
        return path;
    default:
        break;
    }
    SF_INFO info{};
    info.samplerate = c.samplesPerSec;
    info.channels = c.channels;
    info.format = c.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (!file)
        return path;
    // Set before the samples are written, so that the tags land ahead of the audio, which then
    // starts further into the file than behind a plain header.
    if (c.make == Make::WaveWithTags)
        sf_set_string(file, SF_STR_COMMENT, "a log with its tags before its audio");
    std::vector<short> samples(static_cast<std::size_t>(kFrames * c.channels));
    // The cast keeps the low 16 bits: sample 5 is 39,595 and is stored as -25,941. As 7919 is odd,
    // 65,536 samples in a row all differ, so a read from a slightly wrong place shows.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<short>(i * 7919);
    EXPECT_EQ(sf_writef_short(file, samples.data(), kFrames), kFrames);
    sf_close(file);
    // Cut after sf_close, so the header still states the full length. A frame of 16-bit stereo is
    // 4 bytes, so 1001 bytes are 250 frames and 1 byte.
    if (c.make == Make::WaveCutShort)
        fs::resize_file(path, fs::file_size(path) - 1001); // within a frame
    return path;
}

// Closes the handle on early returns from the test too. It must not be copied, or two owners would
// close one handle.
struct Opened {
    SNDFILE* handle = nullptr;
    SF_INFO info{};
    ~Opened()
    {
        if (handle)
            sf_close(handle);
    }
};

// From `frame`, in reads of `step` frames, to the end: the file's bytes of a
// WAVE's audio (sf_read_raw) ...
std::vector<unsigned char> rawFrom(SNDFILE* file, const SF_INFO& info, sf_count_t frame, sf_count_t step)
{
    std::vector<unsigned char> bytes;
    // sf_read_raw counts bytes and wants whole frames: 4 bytes for 16-bit stereo, 1 for 8-bit
    // mono. A WAVE case of another sample size needs its own width here.
    const sf_count_t frameBytes = info.channels * ((info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_U8 ? 1 : 2);
    EXPECT_EQ(sf_seek(file, frame, SEEK_SET), frame);
    std::vector<unsigned char> block(static_cast<std::size_t>(step * frameBytes));
    for (;;) {
        const sf_count_t got = sf_read_raw(file, block.data(), step * frameBytes);
        if (got <= 0)
            break;
        bytes.insert(bytes.end(), block.begin(), block.begin() + got);
    }
    return bytes;
}

// ... and any log's samples as 32-bit ints.
std::vector<int> samplesFrom(SNDFILE* file, const SF_INFO& info, sf_count_t frame, sf_count_t step)
{
    std::vector<int> samples;
    // The handle stands where the last read left it, so each pass has to seek first.
    EXPECT_EQ(sf_seek(file, frame, SEEK_SET), frame);
    std::vector<int> block(static_cast<std::size_t>(step * info.channels));
    for (;;) {
        const sf_count_t got = sf_readf_int(file, block.data(), step);
        if (got <= 0)
            break;
        // sf_readf_int counts frames where sf_read_raw counts bytes, hence the product with the
        // channels.
        samples.insert(samples.end(), block.begin(), block.begin() + got * info.channels);
    }
    return samples;
}

class LogRead : public ::testing::TestWithParam<FileCase> {
protected:
    testsupport::TempFolder folder_{"log-sound-file"};
};

TEST_P(LogRead, isTheLogLibsndfileReadsFromItsPath)
{
    const std::string path = makeFile(folder_, GetParam());
    Opened direct;
    direct.handle = sf_open(path.c_str(), SFM_READ, &direct.info);
    // Copied at once, because sf_strerror(nullptr) tells of the latest failed open, and opening
    // the LogSoundFile may replace it.
    const std::string directError = sf_strerror(nullptr);
    const archive::LogSoundFile file(path);
    ASSERT_EQ(file.handle() != nullptr, direct.handle != nullptr) << file.error() << " / " << directError;
    if (!direct.handle) {
        EXPECT_EQ(file.error(), directError);
        return;
    }
    EXPECT_EQ(file.info().frames, direct.info.frames);
    EXPECT_EQ(file.info().samplerate, direct.info.samplerate);
    EXPECT_EQ(file.info().channels, direct.info.channels);
    EXPECT_EQ(file.info().format, direct.info.format);
    EXPECT_EQ(file.info().seekable, direct.info.seekable);

    const sf_count_t frames = direct.info.frames;
    const bool wave = (direct.info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV;
    for (const sf_count_t from : {sf_count_t{0}, sf_count_t{1}, frames / 2, frames - 1}) {
        // From frame 0 of 100,003, steps of 4099 end in a short read of 1627 frames, and steps of
        // 65,536 take one full read and one of 34,467.
        for (const sf_count_t step : {sf_count_t{1}, sf_count_t{4099}, sf_count_t{65536}}) {
            SCOPED_TRACE("from frame " + std::to_string(from) + " in reads of " + std::to_string(step) + " frames");
            // Raw bytes are compared for WAVE alone: the frame size in rawFrom means nothing for
            // compressed audio.
            if (wave) {
                EXPECT_TRUE(rawFrom(file.handle(), file.info(), from, step) ==
                            rawFrom(direct.handle, direct.info, from, step));
            }
            EXPECT_TRUE(samplesFrom(file.handle(), file.info(), from, step) ==
                        samplesFrom(direct.handle, direct.info, from, step));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Logs, LogRead,
    ::testing::Values(FileCase{"sixteenBitStereoWave", Make::Wave},
                      FileCase{"eightBitMonoWave", Make::Wave, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8000, 1},
                      FileCase{"aWaveCutShorterThanItsHeaderSays", Make::WaveCutShort},
                      FileCase{"aWaveWithTags", Make::WaveWithTags},
                      FileCase{"aFlacLog", Make::Flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                      FileCase{"aNoteThatIsNoAudio", Make::Text}, FileCase{"noFile", Make::Nothing},
                      FileCase{"aFolder", Make::Folder}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace archivetest
