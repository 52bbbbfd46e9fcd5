// A sound device that fails in the middle of a play, which no real sound
// server can be made to do on cue: the fake output of platform/playback stands
// in for it. The play fails with the device's reason on the debug channel, the
// log stays loaded, and the next play goes through once the device works.

#include "library/MciPlayer.h"
#include "platform/debug/DebugOutput.h"
#include "tests/player/PlayerTestTools.h"
#include "tests/player/TestWavFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

using library::MciPlayer;
using player_test::DoneRecord;
using player_test::Encoding;

class FailingDeviceTest : public ::testing::Test {
protected:
    player_test::FakeOutputInstalled output_;
    playback::FakeAudioOutput& device_ = output_.device;
    QTemporaryDir dir_;
};

TEST_F(FailingDeviceTest, aDeviceThatFailsWhilePlayingFailsThePlayAndTheLogStaysLoaded)
{
    const auto wav = player_test::writeWav(dir_.filePath("log.wav").toStdString(), {8000, 1, Encoding::U8, 3.0});
    MciPlayer player;
    player.setFileName(QString::fromStdString(wav.path.string()));
    player.command("Open");
    ASSERT_EQ(player.mode(), MciPlayer::Stopped);
    DoneRecord record(player);
    device_.failWritesAfter(4000, "the device failed (unplugged)");
    {
        debug::ScopedCapture debug;
        player.command("play");
        ASSERT_TRUE(record.waitFor(MciPlayer::Failure, 5000)) << ::testing::PrintToString(record.codes());
        EXPECT_EQ(record.codes(), std::vector<int>{MciPlayer::Failure});
        EXPECT_EQ(player.mode(), MciPlayer::Stopped);
        ASSERT_EQ(debug.lines().size(), 1u);
        EXPECT_NE(debug.lines()[0].find("failed: the device failed (unplugged)"), std::string::npos)
            << debug.lines()[0];
    }
    auto streams = device_.streams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].bytes, wav.deviceBytes.substr(0, 4000));
    EXPECT_TRUE(streams[0].closed);

    device_.failWritesAfter(-1, {});
    player.command("play");
    ASSERT_TRUE(record.waitFor(MciPlayer::Successful, 5000)) << ::testing::PrintToString(record.codes());
    EXPECT_EQ(player.position(), 3000);
    streams = device_.streams();
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[1].format.sample, playback::SampleFormat::U8);
    EXPECT_EQ(streams[1].format.channels, 1);
    EXPECT_EQ(streams[1].format.sampleRate, 8000);
    EXPECT_EQ(streams[1].bytes, wav.deviceBytes) << "the play starts again at from(), the start";
    EXPECT_TRUE(streams[1].drained);
    EXPECT_TRUE(streams[1].closed);
}

} // namespace
