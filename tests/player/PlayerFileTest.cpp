// The held log's reading, without a sound device: what the device would get
// from every encoding, from any start frame, and which files are refused.

#include "library/PlayerFile.h"
#include "tests/player/TestWavFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sndfile.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using library::DeviceSampleFormat;
using library::PlayerFile;
using player_test::Encoding;
using player_test::WavSpec;

std::string folderOf(const QTemporaryDir& dir)
{
    return dir.path().toStdString();
}

// Everything from the file's read point on, in small reads so that reads
// ending inside the device's chunking are covered.
std::string readRest(PlayerFile& file)
{
    std::string bytes;
    std::string chunk(777 * file.frameBytes(), '\0');
    for (;;) {
        const std::int64_t got = file.read(chunk.data(), 777);
        EXPECT_GE(got, 0);
        if (got <= 0)
            return bytes;
        bytes.append(chunk.data(), static_cast<std::size_t>(got) * file.frameBytes());
    }
}

std::unique_ptr<PlayerFile> openOk(const std::filesystem::path& path)
{
    std::string why;
    auto file = PlayerFile::open(path.string(), why);
    EXPECT_NE(file, nullptr) << path << ": " << why;
    return file;
}

struct EncodingCase {
    const char* name;
    WavSpec spec;
    DeviceSampleFormat deviceFormat;
};

void PrintTo(const EncodingCase& c, std::ostream* out)
{
    player_test::PrintTo(c.spec, out);
    *out << ", to the device as " << (c.deviceFormat == DeviceSampleFormat::U8 ? "U8" : "S16");
}

class PlayerFileEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(PlayerFileEncodingTest, deliversTheSamplesInTheDeviceFormatFromAnyFrame)
{
    const EncodingCase& c = GetParam();
    QTemporaryDir dir;
    const auto wav = player_test::writeWav(folderOf(dir) + "/log.wav", c.spec);
    auto file = openOk(wav.path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->channels(), c.spec.channels);
    EXPECT_EQ(file->sampleRate(), c.spec.rate);
    EXPECT_EQ(file->frames(), wav.frames);
    EXPECT_EQ(file->deviceFormat(), c.deviceFormat);
    ASSERT_EQ(file->frameBytes(), wav.deviceFrameBytes);

    EXPECT_EQ(readRest(*file), wav.deviceBytes);
    for (const long long start : {wav.frames / 3, wav.frames - 1, wav.frames, 0LL}) {
        ASSERT_TRUE(file->seek(start));
        EXPECT_EQ(readRest(*file), wav.deviceBytesFrom(start)) << "from frame " << start;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, PlayerFileEncodingTest,
    ::testing::Values(EncodingCase{"u8_8000_mono", {8000, 1, Encoding::U8, 1.0}, DeviceSampleFormat::U8},
                      EncodingCase{"u8_11025_stereo", {11025, 2, Encoding::U8, 0.7}, DeviceSampleFormat::U8},
                      EncodingCase{"s16_44100_stereo", {44100, 2, Encoding::S16, 0.5}, DeviceSampleFormat::S16},
                      EncodingCase{"s16_22050_mono", {22050, 1, Encoding::S16, 0.5}, DeviceSampleFormat::S16},
                      EncodingCase{"s24_48000_stereo", {48000, 2, Encoding::S24, 0.3}, DeviceSampleFormat::S16},
                      EncodingCase{"s32_8000_mono", {8000, 1, Encoding::S32, 0.3}, DeviceSampleFormat::S16}),
    [](const ::testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

TEST(PlayerFileTest, aChunkAfterTheAudioIsNotRead)
{
    QTemporaryDir dir;
    const auto wav = player_test::writeWav(folderOf(dir) + "/log.wav", {8000, 1, Encoding::U8, 0.5});
    // A "LIST" chunk after the data, with the RIFF size grown to hold it, as
    // editors write them.
    std::string bytes = player_test::readBytes(wav.path);
    const std::string list = std::string("LIST\x0c\0\0\0INFOICMT\0\0\0\0", 20);
    bytes += list;
    const auto riffSize = static_cast<std::uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[4 + static_cast<std::size_t>(i)] = static_cast<char>(riffSize >> (8 * i));
    player_test::writeBytes(wav.path, bytes);

    auto file = openOk(wav.path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->frames(), wav.frames);
    EXPECT_EQ(readRest(*file), wav.deviceBytes);
}

TEST(PlayerFileTest, aLogCutInsideItsAudioPlaysWhatIsThere)
{
    // As a log is left when recording ends without its sizes being written.
    QTemporaryDir dir;
    const auto wav = player_test::writeWav(folderOf(dir) + "/log.wav", {22050, 1, Encoding::S16, 1.0});
    const std::string bytes = player_test::readBytes(wav.path);
    const std::size_t headerBytes = bytes.size() - wav.deviceBytes.size();
    const long long keptFrames = wav.frames / 2;
    player_test::writeBytes(wav.path, bytes.substr(0, headerBytes + static_cast<std::size_t>(keptFrames) * 2));

    auto file = openOk(wav.path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->frames(), keptFrames);
    EXPECT_EQ(readRest(*file), wav.deviceBytes.substr(0, static_cast<std::size_t>(keptFrames) * 2));
}

TEST(PlayerFileTest, aLogWithoutAudioOpensEmpty)
{
    QTemporaryDir dir;
    const auto wav = player_test::writeWav(folderOf(dir) + "/log.wav", {8000, 1, Encoding::U8, 0.0});
    auto file = openOk(wav.path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->frames(), 0);
    EXPECT_TRUE(file->seek(0));
    EXPECT_EQ(readRest(*file), "");
}

TEST(PlayerFileTest, filesThatAreNotReadableAudioAreRefusedWithAReason)
{
    QTemporaryDir dir;
    for (const auto& bad : player_test::writeUnreadableFiles(folderOf(dir))) {
        std::string why;
        EXPECT_EQ(PlayerFile::open(bad.path.string(), why), nullptr) << bad.what;
        EXPECT_FALSE(why.empty()) << bad.what;
    }
    std::string why;
    EXPECT_EQ(PlayerFile::open("", why), nullptr);
    EXPECT_FALSE(why.empty());
}

TEST(PlayerFileTest, timesOutsideTheFileAreClampedToIt)
{
    QTemporaryDir dir;
    const auto wav = player_test::writeWav(folderOf(dir) + "/log.wav", {8000, 1, Encoding::U8, 3.0});
    auto file = openOk(wav.path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->msToFrame(-1), 0);
    EXPECT_EQ(file->msToFrame(2000), 16000);
    EXPECT_EQ(file->msToFrame(3000), 24000);
    EXPECT_EQ(file->msToFrame(3001), 24000);
    EXPECT_EQ(file->msToFrame(INT64_MAX / 2), 24000);
    EXPECT_EQ(file->frameToMs(24000), 3000);
    EXPECT_EQ(file->frameToMs(7), 0);
    EXPECT_EQ(file->frameToMs(-5), 0);
    EXPECT_EQ(file->frameToMs(1'000'000), 3000);
}

// Pseudo-random 16-bit samples, so that a stretch lost or moved never matches by chance.
std::vector<short> noise(std::size_t count)
{
    std::vector<short> samples(count);
    std::uint32_t state = 1;
    for (short& sample : samples)
        sample = static_cast<short>((state = state * 1664525u + 1013904223u) >> 16);
    return samples;
}

// The device bytes of `samples` from `frame` on (mono).
std::string bytesFrom(const std::vector<short>& samples, std::size_t frame)
{
    return std::string(reinterpret_cast<const char*>(samples.data() + frame), (samples.size() - frame) * 2);
}

// A FLAC of `samples` (mono, 16-bit, 8000 Hz), as libsndfile writes it.
void writeFlac(const std::filesystem::path& path, const std::vector<short>& samples)
{
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
    ASSERT_EQ(sf_writef_short(out, samples.data(), static_cast<sf_count_t>(samples.size())),
              static_cast<sf_count_t>(samples.size()));
    sf_close(out);
}

// What an encoder writing to a pipe leaves: a FLAC whose header does not hold
// its length (the 36-bit sample count of its stream information is 0).
void writeFlacWithoutLength(const std::filesystem::path& path, const std::vector<short>& samples)
{
    writeFlac(path, samples);
    std::string bytes = player_test::readBytes(path);
    // "fLaC", the block header, then the stream information: the count is the
    // low four bits of its byte 13 and its bytes 14 to 17.
    ASSERT_EQ(bytes.substr(0, 4), "fLaC");
    bytes[8 + 13] = static_cast<char>(bytes[8 + 13] & 0xF0);
    std::memset(bytes.data() + 8 + 14, 0, 4);
    player_test::writeBytes(path, bytes);
}

TEST(PlayerFileTest, aFlacWhoseHeaderHasNoLengthHasItsTrueLengthAndSeeks)
{
    QTemporaryDir dir;
    const std::filesystem::path path = folderOf(dir) + "/streamed.flac";
    const std::vector<short> samples = noise(12000);
    writeFlacWithoutLength(path, samples);

    auto file = openOk(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->frames(), 12000);
    EXPECT_EQ(file->frameToMs(file->frames()), 1500);
    EXPECT_EQ(file->msToFrame(INT64_MAX), 12000);
    EXPECT_EQ(readRest(*file), bytesFrom(samples, 0));
    // The end, then back: a seek to the end must not leave the file unable to seek.
    for (const std::size_t start : {12000u, 4000u, 11999u, 0u}) {
        ASSERT_TRUE(file->seek(static_cast<std::int64_t>(start))) << "to frame " << start;
        EXPECT_EQ(readRest(*file), bytesFrom(samples, start)) << "from frame " << start;
    }

    // Cut short, it plays the frames before the cut.
    const std::filesystem::path cut = folderOf(dir) + "/cut.flac";
    const std::string bytes = player_test::readBytes(path);
    player_test::writeBytes(cut, bytes.substr(0, bytes.size() * 2 / 3));
    auto cutFile = openOk(cut);
    ASSERT_NE(cutFile, nullptr);
    EXPECT_GT(cutFile->frames(), 0);
    EXPECT_LT(cutFile->frames(), 12000);
    EXPECT_EQ(readRest(*cutFile), bytesFrom(samples, 0).substr(0, static_cast<std::size_t>(cutFile->frames()) * 2));
}

// A FLAC decoder that fails a seek fails every later one, until the file is
// opened again: a seek past what a file cut short holds must not cost the rest.
TEST(PlayerFileTest, aSeekPastTheAudioOfAFileCutShortFailsAndLeavesTheFileReadable)
{
    QTemporaryDir dir;
    const std::filesystem::path path = folderOf(dir) + "/cut.flac";
    const std::vector<short> samples = noise(24000);
    writeFlac(path, samples);
    const std::string bytes = player_test::readBytes(path);
    player_test::writeBytes(path, bytes.substr(0, bytes.size() / 3));

    auto file = openOk(path);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->frames(), 24000); // as the header says
    ASSERT_TRUE(file->seek(1000));
    EXPECT_FALSE(file->seek(20000));
    // Still at frame 1000, and it seeks again.
    std::string chunk(100 * file->frameBytes(), '\0');
    ASSERT_EQ(file->read(chunk.data(), 100), 100);
    EXPECT_EQ(chunk, bytesFrom(samples, 1000).substr(0, 200));
    ASSERT_TRUE(file->seek(0));
    const std::string played = readRest(*file);
    EXPECT_GT(played.size(), 2000u);
    EXPECT_EQ(played, bytesFrom(samples, 0).substr(0, played.size()));
    // From the end of what it holds, where the decoder cannot go back to either.
    EXPECT_FALSE(file->seek(20000));
    ASSERT_TRUE(file->seek(0));
    EXPECT_EQ(readRest(*file), played);
}

} // namespace
