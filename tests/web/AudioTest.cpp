// The audio route: the clip of a range as veldoran-clip writes it, whole or
// from any byte a browser asks for, as FLAC, as a download named by its range,
// to many clients at once, and to a client that stops reading without the
// server holding the clip in memory.

#include "tests/web/RawConnection.h"
#include "tests/web/ServedArchive.h"

#include <sndfile.h>

#include <fstream>
#include <thread>

namespace webtest {
namespace {

namespace fs = std::filesystem;

struct Range {
    const char* name;
    const char* from;
    const char* to;
    int gaps;
};

// Local times (the test's zone is Europe/Berlin, UTC+1), but for the page's
// own form of the first range, which it sends in UTC.
const Range kRanges[] = {
    {"across_two_logs", "2027-01-01 10:28:30", "2027-01-01 10:29:30", 0},
    {"as_the_page_sends_it", "2027-01-01T09:28:30.000Z", "2027-01-01T09:29:30.000Z", 0},
    {"into_the_gap", "2027-01-01 10:29:30", "2027-01-01 10:31:00", 1},
    {"across_midnight", "2027-01-01 23:59:30", "2027-01-02 00:00:30", 0},
    {"into_another_format", "2027-01-02 00:04:00", "2027-01-02 00:06:00", 0},
};

class WholeClip : public ServedArchive, public ::testing::WithParamInterface<Range> {};

TEST_P(WholeClip, isTheClipProgramsFileByteForByte)
{
    const Range& range = GetParam();
    const std::string clip = clipOf(range.from, range.to);
    ASSERT_GT(clip.size(), 44u);
    const httplib::Result answer = client()->Get(audioPath(range.from, range.to), withToken());
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 200) << answer->body.substr(0, 200);
    EXPECT_EQ(answer->get_header_value("Content-Type"), "audio/wav");
    EXPECT_EQ(answer->get_header_value("Accept-Ranges"), "bytes");
    // It may be kept, but asked again: a range that reaches the log being
    // recorded grows, and the ring buffer deletes logs.
    EXPECT_EQ(answer->get_header_value("Cache-Control"), "private, no-cache");
    EXPECT_EQ(answer->get_header_value("Content-Length"), std::to_string(clip.size()));
    EXPECT_EQ(answer->body.size(), clip.size());
    EXPECT_TRUE(answer->body == clip) << "the bytes differ from veldoran-clip's";
}

TEST_P(WholeClip, namesTheRangeItWasAskedForAndItsGaps)
{
    const Range& range = GetParam();
    const httplib::Result answer = client()->Get(audioPath(range.from, range.to), withToken({{"Range", "bytes=0-0"}}));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 206);
    // The engine's own reading of a time, as veldoran-clip's.
    EXPECT_EQ(answer->get_header_value("X-Clip-From"), std::to_string(localUs(range.from)));
    EXPECT_EQ(answer->get_header_value("X-Clip-To"), std::to_string(localUs(range.to)));
    EXPECT_EQ(answer->get_header_value("X-Clip-Gaps"), std::to_string(range.gaps));
}

INSTANTIATE_TEST_SUITE_P(Ranges, WholeClip, ::testing::ValuesIn(kRanges),
                         [](const auto& info) { return std::string(info.param.name); });

// Across midnight (logs of the clip's own format, read from the frame that
// holds the byte) and into another format (resampled, run from its piece's
// start): both give from any byte what the whole clip holds there.
std::string repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

class RangeOfAClip : public ServedArchive, public ::testing::WithParamInterface<Range> {};

TEST_P(RangeOfAClip, getsThoseBytesOfTheClip)
{
    const Range& range = GetParam();
    const std::string clip = clipOf(range.from, range.to);
    const std::int64_t size = std::int64_t(clip.size());
    ASSERT_GT(size, 4000);
    struct Asked {
        const char* name;
        std::string header;
        std::int64_t first;
        std::int64_t last;
    };
    const Asked asked[] = {
        {"the first bytes", "bytes=0-99", 0, 99},
        {"the header's last byte and the first audio", "bytes=43-44", 43, 44},
        {"a middle", "bytes=1000-2999", 1000, 2999},
        {"half way", "bytes=" + std::to_string(size / 2 + 1) + "-" + std::to_string(size / 2 + 4096), size / 2 + 1,
         size / 2 + 4096},
        {"the last 100 (a suffix)", "bytes=-100", size - 100, size - 1},
        {"from a byte to the end", "bytes=" + std::to_string(size - 10) + "-", size - 10, size - 1},
        {"an end past the end", "bytes=" + std::to_string(size - 5) + "-" + std::to_string(size + 1000), size - 5,
         size - 1},
        // Several ranges are one part from the first byte asked to the last:
        // never more bytes than the clip holds.
        {"two ranges, as one", "bytes=0-99, 1000-1099", 0, 1099},
        {"a thousand whole clips, as one", "bytes=0-" + repeated(",0-", 999), 0, size - 1},
        {"a range past the end beside one inside", "bytes=" + std::to_string(size + 10) + "-, 10-19", 10, 19},
    };
    for (const Asked& one : asked) {
        const httplib::Result answer = client()->Get(audioPath(range.from, range.to), withToken({{"Range", one.header}}));
        ASSERT_TRUE(answer) << one.name;
        EXPECT_EQ(answer->status, 206) << one.name;
        EXPECT_EQ(answer->get_header_value("Content-Range"), "bytes " + std::to_string(one.first) + "-" +
                                                                  std::to_string(one.last) + "/" + std::to_string(size))
            << one.name;
        EXPECT_TRUE(answer->body == clip.substr(std::size_t(one.first), std::size_t(one.last - one.first + 1)))
            << one.name << ": other bytes (" << answer->body.size() << " of them)";
    }
    for (const std::string& beyond : {"bytes=" + std::to_string(size) + "-",
                                      "bytes=" + std::to_string(size + 10) + "-" + std::to_string(size + 20)}) {
        const httplib::Result answer = client()->Get(audioPath(range.from, range.to), withToken({{"Range", beyond}}));
        ASSERT_TRUE(answer) << beyond;
        EXPECT_EQ(answer->status, 416) << beyond;
        EXPECT_EQ(answer->get_header_value("Content-Range"), "bytes */" + std::to_string(size)) << beyond;
    }
}

INSTANTIATE_TEST_SUITE_P(Ranges, RangeOfAClip, ::testing::Values(kRanges[3], kRanges[4]),
                         [](const auto& info) { return std::string(info.param.name); });

struct Decoded {
    int samplesPerSec = 0;
    int channels = 0;
    std::vector<int> samples;
};

Decoded decode(const fs::path& file)
{
    Decoded decoded;
    SF_INFO info{};
    SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
    if (!sound)
        return decoded;
    decoded.samplesPerSec = info.samplerate;
    decoded.channels = info.channels;
    // Read to the end, not to the frames the header gives: a streamed FLAC
    // says its length is unknown.
    std::vector<int> block(std::size_t(4096) * std::size_t(info.channels));
    for (sf_count_t n; (n = sf_readf_int(sound, block.data(), 4096)) > 0;)
        decoded.samples.insert(decoded.samples.end(), block.begin(), block.begin() + n * info.channels);
    sf_close(sound);
    return decoded;
}

// A '+' of a query reads as a blank: "to=+1s" typed as it is names a length.
TEST_F(ServedArchive, aLengthWithAnUnescapedPlusIsALength)
{
    const std::string from = "/audio?from=" + percentEncoded("2027-01-01 10:28:30");
    const httplib::Result plain = client()->Get(from + "&to=+1s", withToken());
    const httplib::Result escaped = client()->Get(from + "&to=%2B1s", withToken());
    ASSERT_TRUE(plain);
    ASSERT_TRUE(escaped);
    EXPECT_EQ(plain->status, 200) << plain->body.substr(0, 200);
    EXPECT_EQ(escaped->status, 200);
    EXPECT_TRUE(plain->body == escaped->body);
}

TEST_F(ServedArchive, flacDecodesToTheAudioOfTheClipProgramsFlac)
{
    for (const Range& range : {kRanges[3], kRanges[4]}) {
        const fs::path mine = work() / (std::string("served-") + range.name + ".flac");
        const fs::path theirs = work() / (std::string("clipped-") + range.name + ".flac");
        std::ofstream(theirs, std::ios::binary) << clipOf(range.from, range.to, "flac");
        // Read once from its start: a Range asked (as a player may) gets the whole.
        const httplib::Result answer = client()->Get(audioPath(range.from, range.to, "&format=flac"),
                                                     withToken({{"Range", "bytes=0-10,20-30"}}));
        ASSERT_TRUE(answer) << range.name;
        EXPECT_EQ(answer->status, 200) << range.name;
        EXPECT_EQ(answer->get_header_value("Content-Type"), "audio/flac") << range.name;
        EXPECT_EQ(answer->get_header_value("Accept-Ranges"), "none") << range.name;
        std::ofstream(mine, std::ios::binary) << answer->body;
        const Decoded served = decode(mine);
        const Decoded expected = decode(theirs);
        ASSERT_GT(expected.samples.size(), 0u) << range.name;
        EXPECT_EQ(served.samplesPerSec, expected.samplesPerSec) << range.name;
        EXPECT_EQ(served.channels, expected.channels) << range.name;
        EXPECT_EQ(served.samples.size(), expected.samples.size()) << range.name;
        EXPECT_TRUE(served.samples == expected.samples) << range.name << ": other audio";
    }
}

TEST_F(ServedArchive, aDownloadIsNamedByItsLocalRange)
{
    struct Download {
        const char* from;
        const char* to;
        const char* format;
        const char* fileName;
    };
    const Download downloads[] = {
        {"2027-01-01 10:28:30", "2027-01-01 10:29:30", "wav", "2027-01-01_10-28-30_to_10-29-30.wav"},
        {"2027-01-01T09:28:30.000Z", "2027-01-01T09:29:30.000Z", "wav", "2027-01-01_10-28-30_to_10-29-30.wav"},
        {"2027-01-01 23:59:30", "2027-01-02 00:00:30", "flac", "2027-01-01_23-59-30_to_2027-01-02_00-00-30.flac"},
    };
    for (const Download& download : downloads) {
        const httplib::Result answer = client()->Get(
            audioPath(download.from, download.to, std::string("&format=") + download.format + "&download=1"),
            withToken({{"Range", "bytes=0-0"}}));
        ASSERT_TRUE(answer) << download.fileName;
        EXPECT_EQ(answer->get_header_value("Content-Disposition"),
                  std::string("attachment; filename=\"") + download.fileName + "\"");
    }
}

TEST_F(ServedArchive, eightDownloadsAtOnceAreEachWholeAndRight)
{
    std::vector<std::pair<std::string, std::string>> ranges;
    std::vector<std::string> clips;
    for (int k = 0; k < 8; ++k) {
        const std::string minute = std::to_string(10 + k);
        ranges.emplace_back("2027-01-01 10:" + minute + ":15", "2027-01-01 10:" + std::to_string(11 + k) + ":45");
        clips.push_back(clipOf(ranges.back().first, ranges.back().second));
    }
    std::vector<std::string> bodies(8);
    std::vector<int> statuses(8);
    std::vector<std::thread> downloads;
    for (int k = 0; k < 8; ++k)
        downloads.emplace_back([&, k] {
            const httplib::Result answer =
                client()->Get(audioPath(ranges[std::size_t(k)].first, ranges[std::size_t(k)].second), withToken());
            if (answer) {
                statuses[std::size_t(k)] = answer->status;
                bodies[std::size_t(k)] = answer->body;
            }
        });
    for (std::thread& download : downloads)
        download.join();
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(statuses[k], 200) << ranges[k].first;
        EXPECT_EQ(bodies[k].size(), clips[k].size()) << ranges[k].first;
        EXPECT_TRUE(bodies[k] == clips[k]) << ranges[k].first << ": other bytes";
    }
}

TEST_F(ServedArchive, aClientThatStopsReadingCostsNoMemoryAndHoldsNoOneUp)
{
    const long before = server().residentKb();
    ASSERT_GT(before, 0);
    // Thirteen hours of 8000 Hz 16-bit mono: some 750 MB, of which the
    // client takes none.
    RawConnection stalled(server().port(), 4096);
    ASSERT_TRUE(stalled.connected());
    ASSERT_TRUE(stalled.send("GET " + audioPath("2027-01-01 10:00:00", "2027-01-01 23:00:00") +
                             " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token() + "\r\n\r\n"));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_TRUE(answers()) << "another client waits while one stalls";
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long stalledKb = server().residentKb();
    if (kResidentSizeIsItsUse) {
        EXPECT_LT(stalledKb - before, 10 * 1024) << "from " << before << " kB to " << stalledKb << " kB";
    }
    // What the stalled client has been sent is the clip's start.
    const std::string got = stalled.receive(std::chrono::milliseconds(500), 65536);
    EXPECT_EQ(statusOf(got), 200) << got.substr(0, 200);
    EXPECT_TRUE(answers());
}

} // namespace
} // namespace webtest
