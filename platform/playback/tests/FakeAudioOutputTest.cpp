// The fake output's own hooks, which the player's tests rely on to make a
// device fail, and the switch of the process-wide output.

#include "platform/playback/AudioOutput.h"
#include "platform/playback/testing/FakeAudioOutput.h"

#include <gtest/gtest.h>

#include <string>

namespace playback {
namespace {

// Four bytes a frame here and one in the mono format below, so mono frame counts are also byte
// counts.
constexpr Format kStereo16{SampleFormat::S16, 2, 22050};
constexpr Format kMono8{SampleFormat::U8, 1, 8000};

TEST(FakeAudioOutput, keepsTheFormatAndEveryByteOfEachStream)
{
    FakeAudioOutput fake;
    std::string why;
    auto first = fake.open(kStereo16, why);
    ASSERT_TRUE(first);
    const std::string frames = "abcdefghijkl"; // three stereo 16-bit frames
    EXPECT_EQ(first->write(frames.data(), 2, why), 2);
    // The first write took two frames of four bytes, so the third frame starts at byte 8.
    EXPECT_EQ(first->write(frames.data() + 8, 1, why), 1);
    EXPECT_TRUE(first->drain().empty());
    EXPECT_EQ(first->delay().frames, 0) << "it plays what it is given at once";
    auto second = fake.open(kMono8, why);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->write("xy", 2, why), 2);
    second->drop();
    EXPECT_EQ(fake.openStreams(), 2);
    // Destroying the stream marks its record closed but keeps it, so the snapshot below still
    // holds both streams in the order they were opened.
    first.reset();

    const auto streams = fake.streams();
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].format.channels, 2);
    EXPECT_EQ(streams[0].format.sampleRate, 22050);
    EXPECT_EQ(streams[0].bytes, frames);
    EXPECT_TRUE(streams[0].drained);
    EXPECT_FALSE(streams[0].dropped);
    EXPECT_TRUE(streams[0].closed);
    EXPECT_EQ(streams[1].format.sample, SampleFormat::U8);
    EXPECT_EQ(streams[1].bytes, "xy");
    EXPECT_TRUE(streams[1].dropped);
    // Dropping is not closing: the second stream is still alive, which is also why one stream
    // counts as open.
    EXPECT_FALSE(streams[1].closed);
    EXPECT_EQ(fake.openStreams(), 1);
}

TEST(FakeAudioOutput, failsOpensWhileToldTo)
{
    FakeAudioOutput fake;
    fake.failOpen("no such card");
    std::string why;
    EXPECT_FALSE(fake.open(kMono8, why));
    EXPECT_EQ(why, "no such card");
    fake.failOpen({});
    // The stream is a temporary, destroyed within this statement, but its record remains to be
    // counted below.
    EXPECT_TRUE(fake.open(kMono8, why));
    EXPECT_EQ(fake.streams().size(), 1u) << "a failed open makes no stream";
}

TEST(FakeAudioOutput, failsTheWriteAfterTheFramesItWasToldToTake)
{
    struct Case {
        std::int64_t limit;
        std::vector<std::int64_t> writes;
        std::vector<std::int64_t> taken; // -1: failed
    };
    // The cases cover a limit reached before any frame, one that splits a write, one that falls
    // exactly at the end of a write, and none at all. With a limit of 6 the second write is still
    // taken whole, and only the one after it fails.
    const Case cases[] = {
        {0, {3}, {-1}},
        {5, {3, 3, 3}, {3, 2, -1}},
        {6, {3, 3, 1}, {3, 3, -1}},
        {-1, {3, 3, 3}, {3, 3, 3}},
    };
    // Every write starts at the beginning of this string, so it only has to cover the largest
    // single write, three one-byte frames.
    const std::string frames(16, 'f');
    for (const Case& c : cases) {
        SCOPED_TRACE("limit " + std::to_string(c.limit));
        FakeAudioOutput fake;
        fake.failWritesAfter(c.limit, "unplugged");
        std::string why;
        auto stream = fake.open(kMono8, why);
        ASSERT_TRUE(stream);
        std::vector<std::int64_t> taken;
        for (const std::int64_t count : c.writes)
            taken.push_back(stream->write(frames.data(), count, why));
        EXPECT_EQ(taken, c.taken);
        // In the limited cases the last write is the failing one, so its reason is what remains.
        // Successful writes leave the string untouched.
        EXPECT_EQ(why, c.limit < 0 ? "" : "unplugged");
        // Without a limit all three writes of 3 frames are kept, which makes 9 bytes.
        const std::int64_t kept = c.limit < 0 ? 9 : c.limit;
        EXPECT_EQ(fake.streams()[0].bytes.size(), static_cast<std::size_t>(kept));
    }
}

TEST(AudioOutputService, aTestInstallsItsOutputAndRestoresTheOneBefore)
{
    FakeAudioOutput fake;
    AudioOutput* const before = setAudioOutputForTesting(&fake);
    EXPECT_EQ(&audioOutput(), &fake);
    std::string why;
    EXPECT_TRUE(audioOutput().open(kMono8, why));
    // The exchange returns the output being replaced, so this also proves that the fake was still
    // installed. Restoring has to happen before the fake goes out of scope, or the process-wide
    // pointer would dangle.
    EXPECT_EQ(setAudioOutputForTesting(before), &fake);
    EXPECT_NE(&audioOutput(), &fake);
    EXPECT_EQ(fake.streams().size(), 1u);
}

} // namespace
} // namespace playback
