// The ring and the buffer queue between the capture side and the caller, driven
// directly: what comes out of the buffers, in which order, and what is counted
// as lost.

#include "platform/debug/DebugOutput.h"
#include "platform/wavein/ByteRing.h"
#include "platform/wavein/CaptureQueue.h"
#include "platform/wavein/LostAudio.h"
#include "platform/wavein/tests/NotificationQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace wavein::test {
namespace {

using namespace std::chrono_literals;

// Plays the device's part on a single thread, with no audio hardware, to pin down how recorded
// bytes travel from a ring into the caller's buffers. Bytes enter the ring through a free span and
// a commit, a fill step moves them into queued buffers in order, and each finished buffer is
// posted to a notification queue that the tests drain. Bytes no buffer takes stay in the ring, and
// those dropped or discarded are counted until they are reported. Most checks compare what the
// buffers recorded with slices of a generated byte pattern, so a lost, repeated or reordered byte
// shows up as a mismatch.
const HWAVEIN kHandle = reinterpret_cast<HWAVEIN>(std::uintptr_t{0x77});

// Neighbouring bytes differ by 7 or 8, so a skipped or doubled byte is visible. The i / 251 term
// keeps the sequence from simply repeating every 256 bytes: with seed 0, byte 0 is 0 but byte 256
// is 1, so audio shifted by a whole 256 bytes is noticed too.
std::string pattern(std::size_t bytes, int seed = 0)
{
    std::string s(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i)
        s[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed) * 13 + i / 251) & 0xff);
    return s;
}

// Writes everything into the ring through freeSpan/commit, as the device does.
std::size_t capture(CaptureQueue& q, const std::string& bytes)
{
    std::size_t taken = 0;
    while (taken < bytes.size()) {
        // Filling first moves earlier bytes out of the ring, so more audio than the ring holds can
        // pass through as long as queued buffers take it. Only when no room is left after that
        // does the loop stop.
        q.fillBuffers();
        const auto span = q.freeSpan();
        if (span.empty())
            break;
        // The free span is one contiguous piece and may be shorter than what remains, so the audio
        // goes in over several passes.
        const std::size_t n = std::min(span.size(), bytes.size() - taken);
        std::copy_n(bytes.data() + taken, n, span.data());
        q.commit(n);
        taken += n;
    }
    // Hands on the bytes of the last commit, which no later pass of the loop would move. The tests
    // rely on this when they look at the buffers straight after a capture.
    q.fillBuffers();
    // Less than bytes.size() when the ring filled up. The remainder is not counted as lost here; a
    // caller that wants it counted passes it to drop itself.
    return taken;
}

// A caller's wave buffer with its header. The header points into the object's own string, and the
// queue is given the header's address, so a Buffer must not be copied or moved once built; tests
// that keep several in a vector hold them through unique_ptr.
struct Buffer {
    explicit Buffer(std::uint32_t length) : data(length, '\0')
    {
        header.data = data.data();
        header.bufferLength = length;
        header.flags = WHDR_PREPARED;
    }
    std::string recorded() const { return data.substr(0, header.bytesRecorded); }
    std::string data;
    WaveHdr header;
};

TEST(ByteRing, keepsBytesInOrderAcrossTheWrap)
{
    ByteRing ring(10);
    const std::string in = pattern(64);
    std::string out;
    std::size_t written = 0;
    // Writes of 7 and reads of 3..5 make every read and write position occur.
    for (int round = 0; written < in.size(); ++round) {
        // Advances by what the ring accepted, not by what was offered. In round 1 the ring still
        // holds 4 of its 10 bytes, so only 6 of the 7 go in and the refused byte is offered again
        // in the next round.
        written += ring.write(in.data() + written, std::min<std::size_t>(7, in.size() - written));
        char chunk[5];
        // The size cycles through 3, 4 and 5, so chunk is exactly large enough for the longest
        // read.
        const std::size_t n = ring.read(chunk, 3 + round % 3);
        out.append(chunk, n);
    }
    char rest[10];
    // The loop ends once everything is written, not once everything is read, so up to a full ring
    // can still be waiting.
    out.append(rest, ring.read(rest, sizeof rest));
    EXPECT_EQ(out, in);
    EXPECT_TRUE(ring.empty());
}

TEST(ByteRing, refusesWhatDoesNotFitAndReportsFreeSpace)
{
    ByteRing ring(8);
    EXPECT_EQ(ring.write("abcdefghij", 10), 8u);
    EXPECT_TRUE(ring.full());
    EXPECT_TRUE(ring.freeSpan().empty());
    char two[2];
    ring.read(two, 2);
    EXPECT_EQ(ring.freeSpan().size(), 2u); // the two bytes freed at the front
    EXPECT_EQ(ring.write("xyz", 3), 2u);
    std::string out(8, '\0');
    // This read crosses the wrap: "cdefgh" lies at the end of the storage and "xy" in the two
    // places freed at its front.
    EXPECT_EQ(ring.read(out.data(), 8), 8u);
    EXPECT_EQ(out, "cdefghxy");
}

TEST(CaptureQueue, fillsBuffersInOrderAndPostsEachWhenFull)
{
    NotificationQueue window;
    CaptureQueue q(64, 1, window, kHandle);
    Buffer a(5), b(7), c(3);
    q.add(&a.header);
    q.add(&b.header);
    q.add(&c.header);
    EXPECT_EQ(q.queuedCount(), 3u);

    // 13 bytes fill a with 5 and b with 7, and the last one goes to c. As c is not full, it stays
    // queued and only two notifications are posted.
    const std::string audio = pattern(13);
    capture(q, audio);

    const auto posted = window.takeAll();
    ASSERT_EQ(posted.size(), 2u);
    for (std::size_t i = 0; i < posted.size(); ++i) {
        EXPECT_EQ(posted[i].message, MM_WIM_DATA);
        EXPECT_EQ(posted[i].handle(), kHandle);
    }
    EXPECT_EQ(posted[0].header(), &a.header);
    EXPECT_EQ(posted[1].header(), &b.header);
    EXPECT_EQ(a.recorded() + b.recorded(), audio.substr(0, 12));
    EXPECT_EQ(a.header.flags, WHDR_PREPARED | WHDR_DONE);
    EXPECT_EQ(b.header.flags, WHDR_PREPARED | WHDR_DONE);
    EXPECT_EQ(c.header.flags & (WHDR_INQUEUE | WHDR_DONE), WHDR_INQUEUE);
    EXPECT_TRUE(q.isQueued(&c.header));
    EXPECT_FALSE(q.isQueued(&a.header));
}

TEST(CaptureQueue, holdsAudioUntilABufferIsQueued)
{
    NotificationQueue window;
    CaptureQueue q(64, 1, window, kHandle);
    const std::string audio = pattern(20);
    capture(q, audio);
    EXPECT_EQ(q.heldBytes(), 20u);
    EXPECT_EQ(window.size(), 0u);

    Buffer a(8), b(8);
    q.add(&a.header);
    q.add(&b.header);
    q.fillBuffers();
    EXPECT_EQ(window.size(), 2u);
    EXPECT_EQ(a.recorded() + b.recorded(), audio.substr(0, 16));
    // 20 held bytes less the 8 + 8 taken leave 4, which stay in the ring for a later buffer.
    EXPECT_EQ(q.heldBytes(), 4u);
}

TEST(CaptureQueue, returnAllGivesThePartBufferItsBytesAndTheRestNone)
{
    NotificationQueue window;
    CaptureQueue q(64, 1, window, kHandle);
    Buffer a(10), b(10), c(10);
    for (Buffer* buf : {&a, &b, &c})
        q.add(&buf->header);
    const std::string audio = pattern(14);
    capture(q, audio);
    // The capture already returned a with its 10 bytes; this returns b with the remaining 4 and
    // then c with none. Both are marked done like a full buffer, so bytesRecorded is what tells
    // the caller how much is valid.
    q.returnAll();

    const auto posted = window.takeAll();
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].header(), &a.header);
    EXPECT_EQ(posted[1].header(), &b.header);
    EXPECT_EQ(posted[2].header(), &c.header);
    EXPECT_EQ(a.recorded(), audio.substr(0, 10));
    EXPECT_EQ(b.recorded(), audio.substr(10));
    EXPECT_EQ(c.header.bytesRecorded, 0u);
    for (Buffer* buf : {&a, &b, &c})
        EXPECT_EQ(buf->header.flags, WHDR_PREPARED | WHDR_DONE);
    EXPECT_FALSE(q.hasQueued());
}

TEST(CaptureQueue, returnAllFirstMovesHeldAudioIntoTheBuffers)
{
    NotificationQueue window;
    CaptureQueue q(64, 1, window, kHandle);
    const std::string audio = pattern(6);
    capture(q, audio); // arrives while nothing is queued
    Buffer a(10);
    q.add(&a.header);
    // No fillBuffers comes between add and this call, so the 6 held bytes can reach the buffer
    // only if returnAll moves them itself.
    q.returnAll();
    EXPECT_EQ(a.recorded(), audio);
    EXPECT_EQ(q.heldBytes(), 0u);
}

TEST(CaptureQueue, heldAudioTheBuffersCannotTakeAtResetWaitsForMoreBuffers)
{
    debug::ScopedCapture debug;
    NotificationQueue window;
    CaptureQueue q(64, 1, window, kHandle);
    const std::string audio = pattern(30);
    capture(q, audio); // the caller was late: 30 bytes wait for buffers
    Buffer a(10);
    q.add(&a.header);
    q.returnAll();
    q.reportLosses();
    EXPECT_EQ(a.recorded(), audio.substr(0, 10));
    EXPECT_EQ(q.heldBytes(), 20u);
    EXPECT_TRUE(debug.lines().empty()) << "nothing is lost yet";

    // A caller that takes it all adds buffers and returns them again.
    Buffer b(8), c(8);
    q.add(&b.header);
    q.add(&c.header);
    q.returnAll();
    EXPECT_EQ(b.recorded() + c.recorded(), audio.substr(10, 16));
    EXPECT_EQ(window.takeAll().size(), 3u);

    // What no buffer took is lost when the device lets it go.
    q.discardHeld();
    q.reportLosses();
    EXPECT_EQ(q.heldBytes(), 0u);
    EXPECT_EQ(debug.lines(), std::vector<std::string>{
                                 "Audio input overrun: 4 bytes lost because no buffer was queued to take them\n"});
}

TEST(CaptureQueue, audioThatFindsNoRoomIsCountedAndReportedOnce)
{
    debug::ScopedCapture debug;
    NotificationQueue window;
    CaptureQueue q(16, 4, window, kHandle);
    const std::string audio = pattern(40);
    const std::size_t kept = capture(q, audio);
    EXPECT_EQ(kept, 16u);
    // The ring kept 16 of the 40 bytes, so 24 are counted as lost. Nothing is written until
    // reportLosses, which also clears the count, so the second call below adds no line.
    q.drop(audio.size() - kept);

    q.reportLosses();
    q.reportLosses(); // nothing new lost
    EXPECT_EQ(debug.lines(), std::vector<std::string>{
                                 "Audio input overrun: 24 bytes lost because no buffer was queued to take them\n"});

    // The oldest audio is the audio kept.
    Buffer a(16);
    q.add(&a.header);
    q.fillBuffers();
    EXPECT_EQ(a.recorded(), audio.substr(0, 16));
}

TEST(CaptureQueue, ringHoldsWholeFramesOnly)
{
    NotificationQueue window;
    CaptureQueue q(70'001, 4, window, kHandle);
    // 70,001 bytes hold 17,500 frames of 4 bytes with one byte over, and the capacity is rounded
    // down by that byte.
    EXPECT_EQ(q.ringCapacity(), 70'000u);
}

TEST(CaptureQueue, aBufferAddedAgainStartsEmpty)
{
    NotificationQueue window;
    CaptureQueue q(64, 1, window, kHandle);
    Buffer a(4);
    q.add(&a.header);
    capture(q, pattern(4));
    ASSERT_EQ(window.takeAll().size(), 1u);
    // Queuing again must clear the done flag and the old byte count while keeping the prepared
    // flag; otherwise the 4 bytes of the first round would pass for new audio.
    q.add(&a.header);
    EXPECT_EQ(a.header.bytesRecorded, 0u);
    EXPECT_EQ(a.header.flags, WHDR_PREPARED | WHDR_INQUEUE);
}

// A buffer with another behind it goes back once it holds a second of audio,
// so that the audio reaches the caller about once a second whatever the
// buffer length; the last one queued waits until it is full or reset.
struct SecondCase {
    const char* name;
    std::size_t frameBytes;
    std::size_t bytesPerSecond;
    std::vector<std::uint32_t> buffers; // lengths, queued before the audio
    std::size_t audio;                  // bytes captured
    std::vector<std::uint32_t> whileCapturing; // bytesRecorded of each returned
    std::vector<std::uint32_t> atReset;        // of every buffer, once reset
};

// GoogleTest finds this by argument lookup and prints the case name in failure messages instead of
// the raw bytes of the struct.
void PrintTo(const SecondCase& c, std::ostream* os)
{
    *os << c.name;
}

class BufferReturn : public ::testing::TestWithParam<SecondCase> {};

TEST_P(BufferReturn, aBufferWithAnotherBehindItGoesBackWithASecondOfAudio)
{
    const SecondCase& c = GetParam();
    NotificationQueue window;
    CaptureQueue q(256, c.frameBytes, window, kHandle);
    q.setFormat(c.frameBytes, c.bytesPerSecond);
    std::vector<std::unique_ptr<Buffer>> buffers;
    for (const std::uint32_t length : c.buffers) {
        buffers.push_back(std::make_unique<Buffer>(length));
        q.add(&buffers.back()->header);
    }
    const std::string audio = pattern(c.audio, 4);
    // The ring here holds only 256 bytes, so the longest case passes only because buffers drain it
    // along the way. Anything short of all the audio taken would make the expected lengths below
    // meaningless.
    ASSERT_EQ(capture(q, audio), audio.size());

    std::vector<std::uint32_t> returned;
    for (const Notification& n : window.takeAll())
        returned.push_back(n.header()->bytesRecorded);
    EXPECT_EQ(returned, c.whileCapturing);

    q.returnAll();
    std::vector<std::uint32_t> recorded;
    std::string joined;
    for (const auto& b : buffers) {
        recorded.push_back(b->header.bytesRecorded);
        joined += b->recorded();
    }
    EXPECT_EQ(recorded, c.atReset);
    // Compares with a prefix as long as what was recorded; the exact lengths are already checked
    // by the line above.
    EXPECT_EQ(joined, audio.substr(0, joined.size())) << "the audio in order, nothing left out or repeated";
}

// A second is rounded down to whole frames: 10 bytes a second in frames of 4 gives 8. So 24 bytes
// go out as 8 and 8, and the third buffer keeps its 8 because nothing is queued behind it. In
// "theLastOneFull", 28 bytes give 8 to the first buffer and 20 to the last, which returns because
// it is full. Buffers of 6 bytes never reach a second of 100 bytes and return when full.
INSTANTIATE_TEST_SUITE_P(
    Queue, BufferReturn,
    ::testing::Values(
        SecondCase{"oneBehind", 1, 8, {20, 20}, 12, {8}, {8, 4}},
        SecondCase{"theLastOneQueuedOnlyFull", 1, 8, {20}, 19, {}, {19}},
        SecondCase{"theLastOneFull", 1, 8, {20, 20}, 28, {8, 20}, {8, 20}},
        SecondCase{"wholeFramesOfASecond", 4, 10, {20, 20, 20}, 24, {8, 8}, {8, 8, 8}},
        SecondCase{"buffersShorterThanASecondReturnFull", 2, 100, {6, 6, 6}, 14, {6, 6}, {6, 6, 2}},
        SecondCase{"aBufferOfExactlyASecond", 2, 8, {8, 8}, 10, {8}, {8, 2}},
        SecondCase{"loggerDefaults", 1, 8000, {20000, 20000}, 18000, {8000}, {8000, 10000}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaptureQueue, aBufferFilledPastASecondWhileLastGoesBackWhenAnotherIsQueued)
{
    NotificationQueue window;
    CaptureQueue q(64, 1, window, kHandle);
    q.setFormat(1, 8);
    Buffer a(20), b(20);
    q.add(&a.header);
    const std::string audio = pattern(14, 5);
    capture(q, audio);
    EXPECT_EQ(window.size(), 0u) << "the only buffer queued waits";
    q.add(&b.header);
    // A second is 8 bytes here, and a already holds 14. Adding b makes a no longer the last, so
    // the next fill returns it with all 14 bytes rather than cutting it at 8, even though no audio
    // moves.
    EXPECT_EQ(q.fillBuffers(), 1u) << "returned as it is, without waiting for more audio";
    EXPECT_EQ(a.recorded(), audio);
    EXPECT_EQ(q.fillBuffers(), 0u);
    EXPECT_EQ(b.header.bytesRecorded, 0u);
}

TEST(CaptureQueue, heldAudioFillsBuffersWholeAtReset)
{
    // A reset hands over what is held as fast as the buffers take it: a buffer
    // it returns short means nothing more is held.
    NotificationQueue window;
    CaptureQueue q(64, 1, window, kHandle);
    q.setFormat(1, 8);
    const std::string audio = pattern(30, 6);
    capture(q, audio);
    Buffer a(20), b(20);
    q.add(&a.header);
    q.add(&b.header);
    // During capture, a would go back at 8 bytes because b is behind it. At reset that limit does
    // not apply, so the 30 held bytes split into 20 and 10.
    q.returnAll();
    EXPECT_EQ(a.recorded() + b.recorded(), audio);
    EXPECT_EQ(a.header.bytesRecorded, 20u);
    EXPECT_EQ(b.header.bytesRecorded, 10u);
}

TEST(CaptureQueue, lostAudioIsCountedInFramesOfTheFormat)
{
    debug::ScopedCapture debug;
    NotificationQueue window;
    CaptureQueue q(16, 4, window, kHandle);
    q.setFormat(4, 32);
    // The total runs across the whole process and other tests may have added to it, so only the
    // difference is checked: 24 dropped bytes in frames of 4 make 6.
    const std::uint64_t before = framesLostSinceStart();
    q.drop(24);
    EXPECT_EQ(framesLostSinceStart(), before) << "counted when reported, from the caller's thread";
    q.reportLosses();
    EXPECT_EQ(framesLostSinceStart() - before, 6u);
    q.reportLosses();
    EXPECT_EQ(framesLostSinceStart() - before, 6u) << "each loss once";
    EXPECT_EQ(debug.lines().size(), 1u);
}

} // namespace
} // namespace wavein::test
