// The fake's own hooks, which other tests rely on to drive the capture
// control, and the switch of the process-wide service.

#include "platform/debug/DebugOutput.h"
#include "platform/wavein/testing/FakeWaveInput.h"
#include "platform/wavein/tests/Recorder.h"
#include "platform/wavein/WaveInput.h"

#include <gtest/gtest.h>

#include <string>

namespace wavein::test {
namespace {

using Call = FakeWaveInput::Call;

// header.data points into this object's own string, so a Buffer has to stay in place while its
// header is queued. A copy's header would still point at the first object's bytes.
struct Buffer {
    explicit Buffer(std::uint32_t length) : data(length, '\0')
    {
        header.data = data.data();
        header.bufferLength = length;
    }
    // The string keeps its full length with zeros at the end, so only the first bytesRecorded
    // bytes are compared.
    std::string recorded() const { return data.substr(0, header.bytesRecorded); }
    std::string data;
    WaveHdr header;
};

class FakeDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fake.open(&handle, WAVE_MAPPER, pcmFormat(11025, 8, 1), &window, 0, CALLBACK_WINDOW),
                  MMSYSERR_NOERROR);
        // Opening posts a message of its own. It is dropped here so that a test finds only what
        // its own calls caused.
        window.takeAll();
    }

    // A failed ASSERT leaves only this helper, not the test that called it, so the test runs on
    // with the buffer not queued.
    void queue(Buffer& b)
    {
        ASSERT_EQ(fake.prepareHeader(handle, &b.header, sizeof(WaveHdr)), MMSYSERR_NOERROR);
        ASSERT_EQ(fake.addBuffer(handle, &b.header, sizeof(WaveHdr)), MMSYSERR_NOERROR);
    }

    FakeWaveInput fake;
    NotificationQueue window;
    HWAVEIN handle = nullptr;
};

TEST_F(FakeDevice, deliverFillsQueuedBuffersInOrderAndHoldsTheRest)
{
    Buffer a(4), b(4);
    queue(a);
    queue(b);
    // These three bytes must vanish: had they been held, buffer a would begin with them and the
    // joined text below would differ.
    EXPECT_EQ(fake.deliver("abc"), 0u) << "not started: nothing is captured";
    ASSERT_EQ(fake.start(handle), MMSYSERR_NOERROR);
    // The result counts the buffers filled. Ten bytes fill two buffers of 4 and leave "ij" held,
    // with no buffer to take them.
    EXPECT_EQ(fake.deliver("abcdefghij"), 2u);
    const auto posted = window.takeAll();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].message, MM_WIM_DATA);
    EXPECT_EQ(posted[0].handle(), handle);
    EXPECT_EQ(posted[0].header(), &a.header);
    EXPECT_EQ(posted[1].header(), &b.header);
    EXPECT_EQ(a.recorded() + b.recorded(), "abcdefgh");

    Buffer c(4);
    queue(c);
    // With the held "ij" this makes 3 bytes, one short of filling c, so no buffer is completed.
    // The reset then returns c partly filled.
    EXPECT_EQ(fake.deliver("k"), 0u);
    ASSERT_EQ(fake.reset(handle), MMSYSERR_NOERROR);
    EXPECT_EQ(c.recorded(), "ijk") << "held audio goes into the next buffer";
    EXPECT_FALSE(fake.isStarted(handle));
}

TEST_F(FakeDevice, audioHeldAtResetGoesToLaterBuffersUntilTheNextStart)
{
    debug::ScopedCapture debug;
    Buffer a(4);
    queue(a);
    ASSERT_EQ(fake.start(handle), MMSYSERR_NOERROR);
    // Of 14 bytes, a takes 4 and the other 10, "efghijklmn", are held.
    fake.deliver("abcdefghijklmn");
    ASSERT_EQ(fake.reset(handle), MMSYSERR_NOERROR);
    EXPECT_EQ(a.recorded(), "abcd");
    Buffer b(8);
    queue(b);
    // The device is stopped by now, yet b still receives 8 of the 10 held bytes. "mn" stays held,
    // and nothing is reported lost while a later buffer could still take it.
    ASSERT_EQ(fake.reset(handle), MMSYSERR_NOERROR);
    EXPECT_EQ(b.recorded(), "efghijkl");
    EXPECT_TRUE(debug.lines().empty());

    // A new start begins afresh: the two bytes nobody took are reported lost.
    Buffer c(4);
    queue(c);
    ASSERT_EQ(fake.start(handle), MMSYSERR_NOERROR);
    EXPECT_EQ(debug.lines(), std::vector<std::string>{
                                 "Audio input overrun: 2 bytes lost because no buffer was queued to take them\n"});
    // c has exactly room for these 4 bytes, so an "mn" left over from before the start would show
    // up in it.
    fake.deliver("wxyz");
    EXPECT_EQ(c.recorded(), "wxyz");
    fake.reset(handle);
}

TEST_F(FakeDevice, audioBeyondTheHoldLimitIsReportedLostAtTheNextAdd)
{
    debug::ScopedCapture debug;
    fake.setHoldBytes(10);
    HWAVEIN second = nullptr;
    ASSERT_EQ(fake.open(&second, WAVE_MAPPER, pcmFormat(8000, 8, 1), &window, 0, CALLBACK_WINDOW),
              MMSYSERR_NOERROR);
    ASSERT_EQ(fake.start(second), MMSYSERR_NOERROR);
    // No buffer is queued and the limit is 10, so 10 of the 25 bytes are held and 15 are lost. The
    // loss is only counted here; the add below reports it.
    fake.deliver(std::string(25, 'x'));
    EXPECT_TRUE(debug.lines().empty()) << "reported from the caller's thread, not the capture side";
    Buffer a(8);
    ASSERT_EQ(fake.prepareHeader(second, &a.header, sizeof(WaveHdr)), MMSYSERR_NOERROR);
    ASSERT_EQ(fake.addBuffer(second, &a.header, sizeof(WaveHdr)), MMSYSERR_NOERROR);
    EXPECT_EQ(debug.lines(), std::vector<std::string>{
                                 "Audio input overrun: 15 bytes lost because no buffer was queued to take them\n"});
    fake.reset(second);
    fake.close(second);
}

TEST_F(FakeDevice, failuresComeOnTheCallsAskedFor)
{
    Buffer a(4), b(4), c(4);
    // Only the second prepare fails. The third and fourth succeed without the hook being cleared.
    fake.failPrepareOnCall(2);
    EXPECT_EQ(fake.prepareHeader(handle, &a.header, sizeof(WaveHdr)), MMSYSERR_NOERROR);
    EXPECT_EQ(fake.prepareHeader(handle, &b.header, sizeof(WaveHdr)), MMSYSERR_NOMEM);
    // The refused header is left unmarked, so the same one can be prepared again.
    EXPECT_EQ(b.header.flags, 0u);
    EXPECT_EQ(fake.prepareHeader(handle, &b.header, sizeof(WaveHdr)), MMSYSERR_NOERROR);
    EXPECT_EQ(fake.prepareHeader(handle, &c.header, sizeof(WaveHdr)), MMSYSERR_NOERROR);

    fake.failAddOnCall(1, MMSYSERR_ERROR);
    EXPECT_EQ(fake.addBuffer(handle, &a.header, sizeof(WaveHdr)), MMSYSERR_ERROR);
    EXPECT_EQ(fake.queuedBuffers(handle), 0u);
    EXPECT_EQ(fake.addBuffer(handle, &a.header, sizeof(WaveHdr)), MMSYSERR_NOERROR);
    EXPECT_EQ(fake.queuedBuffers(handle), 1u);

    fake.failStart(MMSYSERR_ERROR);
    EXPECT_EQ(fake.start(handle), MMSYSERR_ERROR);
    EXPECT_FALSE(fake.isStarted(handle));
    // Passing MMSYSERR_NOERROR takes the failure off again. The hooks for reset and close are
    // cleared in the same way.
    fake.failStart(MMSYSERR_NOERROR);
    EXPECT_EQ(fake.start(handle), MMSYSERR_NOERROR);

    fake.failReset(MMSYSERR_ERROR);
    EXPECT_EQ(fake.reset(handle), MMSYSERR_ERROR);
    EXPECT_EQ(fake.queuedBuffers(handle), 1u) << "a failed reset returns nothing";
    fake.failReset(MMSYSERR_NOERROR);
    // This must succeed before the close: a device that still has a buffer queued refuses to close
    // with WAVERR_STILLPLAYING.
    EXPECT_EQ(fake.reset(handle), MMSYSERR_NOERROR);

    fake.failClose(MMSYSERR_ERROR);
    EXPECT_EQ(fake.close(handle), MMSYSERR_ERROR);
    // A failed close leaves the device open, so the same handle can be closed again below.
    EXPECT_EQ(fake.openDevices(), 1u);
    fake.failClose(MMSYSERR_NOERROR);
    EXPECT_EQ(fake.close(handle), MMSYSERR_NOERROR);
    EXPECT_EQ(fake.openDevices(), 0u);

    fake.failOpen(MMSYSERR_ALLOCATED);
    HWAVEIN refused = nullptr;
    EXPECT_EQ(fake.open(&refused, WAVE_MAPPER, pcmFormat(8000, 8, 1), &window, 0, CALLBACK_WINDOW),
              MMSYSERR_ALLOCATED);
    EXPECT_EQ(refused, nullptr);
}

TEST_F(FakeDevice, recordsCallsAndTheFormatOpened)
{
    EXPECT_EQ(fake.lastFormat().samplesPerSec, 11025u);
    EXPECT_EQ(fake.lastHandle(), handle);
    Buffer a(4);
    // Drops the open made by SetUp. What remains is the prepare and add from queue(), then start,
    // reset and close: five calls.
    fake.clearCalls();
    queue(a);
    fake.start(handle);
    fake.reset(handle);
    fake.close(handle);
    const auto calls = fake.calls();
    ASSERT_EQ(calls.size(), 5u);
    const Call expected[] = {Call::Prepare, Call::Add, Call::Start, Call::Reset, Call::Close};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].call, expected[i]);
        EXPECT_EQ(calls[i].handle, handle);
        // This also checks the start, reset and close above, whose results were not looked at when
        // they were made.
        EXPECT_EQ(calls[i].result, MMSYSERR_NOERROR);
    }
    EXPECT_EQ(calls[0].header, &a.header);
    EXPECT_EQ(fake.count(Call::Add), 1);
}

TEST(WaveInputService, aTestCanInstallItsOwnAndRestoreAlsa)
{
    // Whatever is in force now is the reference to compare with, so this relies on no earlier test
    // having left its own service installed.
    WaveInput& alsa = waveInput();
    EXPECT_EQ(&waveInput(), &alsa);
    FakeWaveInput fake;
    // The result is the replacement installed before, and null means there was none; the default
    // service is not returned.
    EXPECT_EQ(setWaveInputForTesting(&fake), nullptr);
    EXPECT_EQ(&waveInput(), &fake);
    // The fake is a local object, so it has to be taken out before the test ends, or waveInput()
    // would go on returning a destroyed object.
    EXPECT_EQ(setWaveInputForTesting(nullptr), &fake);
    EXPECT_EQ(&waveInput(), &alsa);
}

} // namespace
} // namespace wavein::test
