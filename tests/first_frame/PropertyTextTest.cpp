// FirstFrameTime as a container sees it, over a wave input whose stream's time
// the test sets: "" until the recording's first audio is in the file, then
// that frame's time, kept after the stop until the next start, and never set
// from outside.

#include "tests/first_frame/FirstFrameFixture.h"

#include "capture/contract/PeltavoxContract.h"
#include "platform/automation/Types.h"
#include "platform/wavein/testing/FakeWaveInput.h"

#include <string>

namespace {

// 2027-01-02 14:28:05.250 UTC.
constexpr std::int64_t kStreamStart = 1'798'900'085'250'000;

class PropertyText : public FirstFrameFixture {
protected:
    void SetUp() override
    {
        previous_ = wavein::setWaveInputForTesting(&fake_);
        fake_.setStreamStart(kStreamStart);
        FirstFrameFixture::SetUp();
        // 8-bit mono at 8000, the program's own format: a frame is a byte.
        recordInto("log.wav", 8000, 8, 1);
    }
    void TearDown() override
    {
        FirstFrameFixture::TearDown();
        wavein::setWaveInputForTesting(previous_);
    }

    wavein::FakeWaveInput fake_;
    wavein::WaveInput* previous_ = nullptr;
};

TEST_F(PropertyText, isEmptyUntilTheFirstAudioIsInTheFileAndKeptAfterTheStop)
{
    EXPECT_EQ(firstFrameText(), "");
    ASSERT_EQ(control_->recordStart(), -1);
    processEvents();
    EXPECT_EQ(firstFrameText(), "") << "no audio has come";

    fake_.deliver(std::string(20000, '\x80')); // the first buffer is full
    processEvents();
    const std::string text = firstFrameText();
    const auto first = peltavox::parseFirstFrameTime(text);
    ASSERT_TRUE(first) << "\"" << text << "\"";
    EXPECT_EQ(first->unixMicros, kStreamStart);
    EXPECT_EQ(first->frame, 0u);
    EXPECT_EQ(control_->firstFrameTime(), first);
    EXPECT_EQ(text, peltavox::formatFirstFrameTime(*first));

    fake_.deliver(std::string(30000, '\x80'));
    processEvents();
    ASSERT_EQ(control_->recordStop(), -1);
    EXPECT_EQ(firstFrameText(), text) << "kept after the stop";

    EXPECT_EQ(putFirstFrameText("0 1 0"), automation::CTL_E_SETNOTSUPPORTED);
    EXPECT_EQ(firstFrameText(), text);

    // The next start begins another stream, and the property waits for its audio.
    fake_.setStreamStart(kStreamStart + 60'000'000);
    ASSERT_EQ(control_->recordStart(), -1);
    EXPECT_EQ(firstFrameText(), "");
    fake_.deliver(std::string(20000, '\x80'));
    processEvents();
    const auto next = control_->firstFrameTime();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->unixMicros, kStreamStart + 60'000'000);
    EXPECT_NE(next->stream, first->stream);
    ASSERT_EQ(control_->recordStop(), -1);
}

TEST_F(PropertyText, aRecordingWhoseAudioReachesTheFileOnlyAtTheStopHasItsTimeThen)
{
    ASSERT_EQ(control_->recordStart(), -1);
    fake_.deliver(std::string(100, '\x80')); // less than a buffer: it comes back at the stop
    processEvents();
    EXPECT_EQ(firstFrameText(), "");
    ASSERT_EQ(control_->recordStop(), -1);
    const auto first = control_->firstFrameTime();
    ASSERT_TRUE(first) << "\"" << firstFrameText() << "\"";
    EXPECT_EQ(first->unixMicros, kStreamStart);
    EXPECT_EQ(first->frame, 0u);
}

} // namespace
