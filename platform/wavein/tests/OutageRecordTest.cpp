// The hand-off of outage edges from the capture side to the caller's thread:
// in order, each posted as MM_WIM_OUTAGE, a return's frames counted once, when
// it is taken or dropped, and a caller that never takes them bounded.

#include "platform/wavein/LostAudio.h"
#include "platform/wavein/OutageRecord.h"
#include "platform/wavein/tests/NotificationQueue.h"

#include <gtest/gtest.h>

#include <string>

namespace wavein::test {
namespace {

using namespace std::chrono_literals;
using Kind = InputOutage::Kind;

const HWAVEIN kHandle = reinterpret_cast<HWAVEIN>(std::uintptr_t{0x40});

TEST(OutageRecord, edgesAreTakenInOrderAndEachIsPostedUnderItsHandle)
{
    OutageRecord record;
    NotificationQueue window;
    record.post(Kind::Failed, "Input/output error", 0ms, 0, window, kHandle);
    record.post(Kind::StillDown, "Connection refused", 60'500ms, 0, window, kHandle);
    record.post(Kind::Back, "", 64'000ms, 2'822'400, window, kHandle);

    const auto posted = window.takeAll();
    ASSERT_EQ(posted.size(), 3u);
    for (const Notification& n : posted) {
        EXPECT_EQ(n.message, MM_WIM_OUTAGE);
        EXPECT_EQ(n.handle(), kHandle);
        EXPECT_EQ(n.lparam, 0);
    }
    const std::uint64_t lostBefore = framesLostSinceStart();
    const InputOutage failed = record.take();
    EXPECT_EQ(failed.kind, Kind::Failed);
    EXPECT_EQ(failed.reason, "Input/output error");
    const InputOutage still = record.take();
    EXPECT_EQ(still.kind, Kind::StillDown);
    EXPECT_EQ(still.reason, "Connection refused");
    EXPECT_EQ(still.down, 60'500ms);
    EXPECT_EQ(framesLostSinceStart(), lostBefore) << "nothing counted before the return";
    const InputOutage back = record.take();
    EXPECT_EQ(back.kind, Kind::Back);
    EXPECT_EQ(back.down, 64'000ms);
    EXPECT_EQ(back.framesLost, 2'822'400u);
    EXPECT_EQ(framesLostSinceStart() - lostBefore, 2'822'400u);
    EXPECT_EQ(record.take().kind, Kind::None);
}

struct DropCase {
    const char* name;
    int reminders;                  // posted after a failure, never taken
    bool thenBack;                  // a return posted after them
    std::size_t expectedEdges;      // taken afterwards
    Kind expectedLast;
};

void PrintTo(const DropCase& c, std::ostream* os)
{
    *os << c.name;
}

class OutageRecordUntaken : public ::testing::TestWithParam<DropCase> {};

// A caller that does not take its edges holds at most a few; reminders give
// way first, and a return is never lost, nor are its frames.
TEST_P(OutageRecordUntaken, keepsTheFailureAndTheReturnAndDropsRemindersBeyondItsRoom)
{
    const DropCase& c = GetParam();
    OutageRecord record;
    NotificationQueue window;
    record.post(Kind::Failed, "No such device", 0ms, 0, window, kHandle);
    for (int i = 0; i < c.reminders; ++i)
        record.post(Kind::StillDown, "No such device", std::chrono::minutes(i + 1), 0, window, kHandle);
    if (c.thenBack)
        record.post(Kind::Back, "", 10min, 1000, window, kHandle);
    const std::uint64_t lostBefore = framesLostSinceStart();
    std::vector<InputOutage> taken;
    for (InputOutage o = record.take(); o.kind != Kind::None; o = record.take())
        taken.push_back(o);
    ASSERT_EQ(taken.size(), c.expectedEdges);
    EXPECT_EQ(taken.front().kind, Kind::Failed);
    EXPECT_EQ(taken.back().kind, c.expectedLast);
    EXPECT_EQ(framesLostSinceStart() - lostBefore, c.thenBack ? 1000u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Edges, OutageRecordUntaken,
                         ::testing::Values(DropCase{"fewRemindersAllKept", 3, true, 5, Kind::Back},
                                           DropCase{"manyRemindersBounded", 20, false, 8, Kind::StillDown},
                                           DropCase{"aReturnAfterManyIsKept", 20, true, 8, Kind::Back}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OutageRecord, settlingCountsTheReturnsNotTakenAndDropsEveryEdge)
{
    OutageRecord record;
    NotificationQueue window;
    record.post(Kind::Failed, "Input/output error", 0ms, 0, window, kHandle);
    record.post(Kind::Back, "", 2000ms, 88'200, window, kHandle);
    const std::uint64_t lostBefore = framesLostSinceStart();
    EXPECT_EQ(record.settle(), 88'200u);
    EXPECT_EQ(framesLostSinceStart() - lostBefore, 88'200u);
    EXPECT_EQ(record.take().kind, Kind::None);
}

} // namespace
} // namespace wavein::test
