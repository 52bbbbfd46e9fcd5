// A sound input that fails mid-log, over a device the test drives: each edge
// of the outage is a warning naming the log, said as soon as the control's
// window hears of it; the gap's frames are counted once; the log goes on with
// the audio after the gap and nothing in its place.

#include "capture/tests/CaptureEngineFixture.h"
#include "platform/wavein/LostAudio.h"

using namespace automation;
using namespace std::chrono_literals;

namespace {

TEST_F(CaptureEngine, eachEdgeOfAnOutageIsAWarningNamingTheLogAndTheGapIsCountedOnce)
{
    ASSERT_EQ(call("RecordStart").value, Variant::i2(-1));
    const std::string before = pattern(3072, 1);
    fake_.deliver(before);
    processEvents();
    const std::uint64_t lostBefore = wavein::framesLostSinceStart();

    struct Edge {
        const char* what;
        std::function<void()> happen;
        std::string warning;
    };
    const std::string prefix = "Audio lost in " + file_ + ": ";
    const Edge edges[] = {
        {"the failure, with its reason", [&] { fake_.failDevice("Input/output error"); },
         prefix + "the sound input failed (Input/output error); reopening it\n"},
        {"a reminder while it stays away", [&] { fake_.reportStillDown("Connection refused", 61'400ms); },
         prefix + "the sound input is still down after 61.4 s (Connection refused); still reopening it\n"},
        {"the return, with the frames of the gap", [&] { fake_.restoreDevice(64'250ms, 514'000); },
         prefix + "the sound input is back after 64.2 s; 514000 frames lost\n"},
    };
    for (const Edge& e : edges) {
        SCOPED_TRACE(e.what);
        debug_.clear();
        e.happen();
        fake_.deliver(pattern(1024, 7)); // heard only once the input is back
        processEvents();
        EXPECT_EQ(debug_.warnings(), std::vector<std::string>{e.warning});
    }
    EXPECT_EQ(wavein::framesLostSinceStart() - lostBefore, 514'000u) << "counted once, as the return said";

    const std::string after = pattern(2048, 3);
    fake_.deliver(after);
    processEvents();
    debug_.clear();
    ASSERT_EQ(call("RecordStop").value, Variant::i2(-1));
    EXPECT_TRUE(debug_.warnings().empty()) << debug_.warnings().front();
    // The audio after the gap follows the audio before it, with the one
    // delivery made after the return between them.
    EXPECT_EQ(recordedAudio(), bytes(before + pattern(1024, 7) + after));
}

TEST_F(CaptureEngine, aStopBeforeAReturnIsSaidStillCountsTheGap)
{
    ASSERT_EQ(call("RecordStart").value, Variant::i2(-1));
    fake_.deliver(pattern(1024));
    processEvents();
    const std::uint64_t lostBefore = wavein::framesLostSinceStart();
    fake_.failDevice("No such device");
    fake_.restoreDevice(1500ms, 12'000);
    // The stop comes before the window has handled the notifications.
    ASSERT_EQ(call("RecordStop").value, Variant::i2(-1));
    const std::string prefix = "Audio lost in " + file_ + ": ";
    EXPECT_EQ(debug_.warnings(), (std::vector<std::string>{
                                     prefix + "the sound input failed (No such device); reopening it\n",
                                     prefix + "the sound input is back after 1.5 s; 12000 frames lost\n"}));
    EXPECT_EQ(wavein::framesLostSinceStart() - lostBefore, 12'000u);
    processEvents();
    EXPECT_EQ(debug_.warnings().size(), 2u) << "the late notifications say nothing again";
}

} // namespace
