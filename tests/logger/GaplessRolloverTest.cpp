// Rollovers through the real capture control and the real default ALSA device:
// the logs, read in name order, hold the input without a frame lost, repeated
// or out of order, whatever the rollover does in between (a change of drive,
// an auto-delete).
//
// The input is a counter (44100/16/2, frame n holds n & 0xFFFF left and n >> 16
// right) that ALSA's file plugin puts in place of what the sound server
// captures, paced by the server; every open of the device starts it again from
// frame 0, so a log that began on a device opened afresh shows as a restart.

#include "tests/logger/LoggerFixture.h"
#include "tests/support/TestSandbox.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

// 30 s of the counter, raw.
void writeCounter(const fs::path& path)
{
    std::vector<std::int16_t> samples;
    for (std::uint32_t n = 0; n < 30 * 44100; ++n) {
        samples.push_back(static_cast<std::int16_t>(n & 0xFFFF));
        samples.push_back(static_cast<std::int16_t>(n >> 16));
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size() * sizeof(std::int16_t)));
}

// The counter values of a log's frames, read with libsndfile.
std::vector<std::uint32_t> counterOf(const fs::path& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_TRUE(file) << path << ": " << sf_strerror(nullptr);
    if (!file)
        return {};
    EXPECT_EQ(info.samplerate, 44100) << path;
    EXPECT_EQ(info.channels, 2) << path;
    std::vector<short> samples(static_cast<std::size_t>(info.frames) * 2);
    const sf_count_t frames = sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    std::vector<std::uint32_t> values;
    for (sf_count_t i = 0; i < frames; ++i) {
        const auto lo = static_cast<std::uint16_t>(samples[static_cast<std::size_t>(2 * i)]);
        const auto hi = static_cast<std::uint16_t>(samples[static_cast<std::size_t>(2 * i + 1)]);
        values.push_back(static_cast<std::uint32_t>(lo) | static_cast<std::uint32_t>(hi) << 16);
    }
    return values;
}

class GaplessRollover : public LoggerFixture {
protected:
    void SetUp() override
    {
        if (!sandbox_.startSoundServer())
            GTEST_SKIP() << sandbox_.problem();
        const fs::path input = sandbox_.folder() / "counter.raw";
        writeCounter(input);
        sandbox_.useAlsaCaptureOf(input);
        LoggerFixture::SetUp();
        wavein::setWaveInputForTesting(nullptr); // the real device; TearDown puts back the one before
        control_->setSamplesPerSec(44100);
        control_->setBitsPerSample(16);
        control_->setChannels(2);
        state_.currentBytesPerSecond = 44100 * 4;
        state_.goodDrives = {"C:", "D:"};
        state_.maxTime = 1;
    }

    // About `ms` of real audio, then a tick past MaxTime: one rollover.
    void rollOverAfter(int ms)
    {
        processEvents(ms);
        clock_.advance((state_.maxTime * 60 + 1) * 1000LL);
        recorder_->elapsedTick();
        ASSERT_TRUE(control_->recording()) << "no log recording after the rollover";
    }

    testsupport::TestSandbox sandbox_{"gapless"};
};

TEST_F(GaplessRollover, consecutiveLogsHoldTheInputFrameForFrameAcrossEveryKindOfRollover)
{
    const std::string oldest = "210601000000  - 001500.wav";
    makeLog('C', oldest, 600'000);
    onYield_ = [&] {
        // The fake drive does not see a deletion free its space.
        if (!fs::exists(logFolder('C') / oldest))
            drives_.setFreeBytes('C', 1'000'000'000);
    };
    rescanLogList();
    recorder_->requestStart();
    ASSERT_TRUE(control_->recording());
    ASSERT_EQ(state_.recordingDrive, "C:");

    rollOverAfter(800); // at MaxTime
    ASSERT_EQ(state_.recordingDrive, "C:");
    drives_.setFreeBytes('C', 10'000'000);
    rollOverAfter(800); // C: short of space: to D:
    ASSERT_EQ(state_.recordingDrive, "D:");
    drives_.setFreeBytes('D', 10'000'000);
    rollOverAfter(800); // both short: the oldest log goes, C: has room again
    ASSERT_EQ(state_.recordingDrive, "C:");
    ASSERT_FALSE(fs::exists(logFolder('C') / oldest));
    rollOverAfter(800);
    processEvents(800);
    recorder_->requestStop();
    processEvents(200);
    ASSERT_FALSE(control_->recording());

    std::vector<fs::path> logs;
    for (char drive : {'C', 'D'}) {
        for (const std::string& name : logFiles(drive))
            logs.push_back(logFolder(drive) / name);
    }
    std::sort(logs.begin(), logs.end(), [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    ASSERT_EQ(logs.size(), 5u);

    std::uint32_t next = 0; // the first log begins the input
    for (const fs::path& log : logs) {
        const std::vector<std::uint32_t> values = counterOf(log);
        ASSERT_GT(values.size(), 44100u / 2) << log;
        const auto broken = std::adjacent_find(values.begin(), values.end(),
                                               [](std::uint32_t a, std::uint32_t b) { return b != a + 1; });
        EXPECT_EQ(broken, values.end()) << log << ": a break inside the log";
        EXPECT_EQ(values.front(), next) << log << " does not begin with the frame after the last of the log before";
        next = values.back() + 1;
    }
    EXPECT_TRUE(boxes_.empty());
}

} // namespace
