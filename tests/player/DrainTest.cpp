// The end of a play on a device that still holds audio when the clock says
// the last frame is heard. A sound server's sink that takes its audio in
// blocks stands still for a while and then goes on, so the position, which
// moves on with the clock and never goes back, reaches the end before the
// listener does. The play must then wait for the device, and end only once
// its last frame is heard, or once the device has stopped consuming
// altogether. No real sound server stands still on cue, so the fake output
// plays in real time here.

#include "library/MciPlayer.h"
#include "tests/player/PlayerTestTools.h"
#include "tests/player/TestWavFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

using library::MciPlayer;
using player_test::DoneRecord;
using player_test::Encoding;

constexpr int kRate = 8000;
constexpr double kSeconds = 2.0;

struct DrainCase {
    const char* name;
    std::int64_t stallAtFrames; // -1: the device never stands still
    int stallMs;
    bool allHeard;   // the device had consumed every frame when it was closed
    int earliestEndMs;
    int latestEndMs;
};

void PrintTo(const DrainCase& c, std::ostream* out)
{
    *out << c.name;
}

class DrainTest : public ::testing::TestWithParam<DrainCase> {
protected:
    player_test::FakeOutputInstalled output_;
    playback::FakeAudioOutput& device_ = output_.device;
    QTemporaryDir dir_;
};

TEST_P(DrainTest, aPlayEndsWhenItsLastFrameIsHeard)
{
    const DrainCase& c = GetParam();
    const auto wav = player_test::writeWav(dir_.filePath("log.wav").toStdString(), {kRate, 1, Encoding::U8, kSeconds});
    device_.playInRealTime(c.stallAtFrames, c.stallMs);
    MciPlayer player;
    player.setFileName(QString::fromStdString(wav.path.string()));
    player.command("Open");
    ASSERT_EQ(player.mode(), MciPlayer::Stopped);
    DoneRecord record(player);
    player.command("play");

    ASSERT_TRUE(record.waitFor(MciPlayer::Successful, 8000)) << ::testing::PrintToString(record.codes());
    EXPECT_EQ(record.codes(), std::vector<int>{MciPlayer::Successful});
    EXPECT_GE(record.events()[0].atMs, c.earliestEndMs);
    EXPECT_LE(record.events()[0].atMs, c.latestEndMs);
    EXPECT_EQ(player.position(), player.length());
    const auto streams = device_.streams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].bytes, wav.deviceBytes);
    EXPECT_FALSE(streams[0].dropped);
    EXPECT_TRUE(streams[0].closed);
    if (c.allHeard) {
        EXPECT_EQ(streams[0].unheardAtClose, 0) << "the device was closed on audio nobody had heard";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, DrainTest,
    ::testing::Values(
        // Consumes steadily: the play ends with the file.
        DrainCase{"steady", -1, 0, true, 1800, 3000},
        // Stands still for 800 ms after half a second: the last frame is heard
        // at 2.8 s, 800 ms after the position reached the end.
        DrainCase{"standsStillAWhile", kRate / 2, 800, true, 2700, 4000},
        // Stops consuming for good after 1.5 s: the play still ends, once the
        // device has shown no progress for a while.
        DrainCase{"stopsConsuming", 3 * kRate / 2, 1'000'000, false, 2000, 5000}),
    [](const ::testing::TestParamInfo<DrainCase>& info) { return std::string(info.param.name); });

} // namespace
