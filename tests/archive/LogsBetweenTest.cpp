// Which logs a range finds: those present whose audio [first frame, first frame
// + frames / rate) overlaps [from, to), in first-frame order; a range's ends
// touching a log's find nothing of it. The last log before a time: the
// present one of audio that began latest before it; the latest end of the
// present logs that began before a time. A range's count is the number of
// logs it finds.

#include "archive/ArchiveIndex.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestNames.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace {

using archive::ArchiveIndex;
using archive::IndexedLog;
using archive::LogEnding;

constexpr std::int64_t kSecond = 1'000'000;
constexpr std::int64_t kT0 = 1'798'900'200 * kSecond; // 2027-01-02 14:30:00 UTC
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
// The range from kMin to kMax is wider than int64 can hold, so its length cannot be had as to -
// from.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// A log's length follows from frames and rate: 60 * 48000 frames at 48,000 a second are 60 s. The
// path is made from the name, so different names give different paths.
IndexedLog logNamed(const std::string& name, std::int64_t firstFrameUs, int rate, std::int64_t frames)
{
    IndexedLog log;
    log.drive = "C:";
    log.nativePath = "/srv/logs/C/" + name;
    log.name = name;
    log.samplesPerSec = rate;
    log.bitsPerSample = 16;
    log.channels = 2;
    log.frames = frames;
    log.ending = LogEnding::Rollover;
    log.firstFrameUs = firstFrameUs;
    return log;
}

// The names in found stand in the order expected; the test compares the order as well as the
// names.
struct Case {
    const char* description;
    std::int64_t fromUs;
    std::int64_t toUs;
    std::vector<std::string> found;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.description;
}

class LogsBetweenTest : public ::testing::TestWithParam<Case> {};

TEST_P(LogsBetweenTest, findsThePresentLogsWhoseAudioOverlapsTheRange)
{
    testsupport::TempFolder folder("archive-between");
    ArchiveIndex index(folder / "archive.db", ArchiveIndex::Mode::Write);
    ASSERT_TRUE(index.isOpen()) << index.problem();
    // Added out of time order: the order found is the first frames'.
    for (const IndexedLog& log : {
             logNamed("B", kT0 + 160 * kSecond, 48000, 60 * 48000), // begins where A ends
             logNamed("A", kT0 + 100 * kSecond, 48000, 60 * 48000),
             logNamed("one frame", kT0 + 300 * kSecond, 44100, 1), // 22.68 us long
             logNamed("rate 0", kT0 + 400 * kSecond, 0, 1000),
             logNamed("no frames", kT0 + 500 * kSecond, 48000, 0),
             logNamed("endless", kMax - 10, 1, kMax), // its end is past what int64 holds
         })
        ASSERT_NE(index.addLog(log), 0) << index.problem();
    // It runs from 120 to 121 s, within the range of the case "inside A", so that case fails if a
    // gone log is still found.
    const std::int64_t gone = index.addLog(logNamed("gone", kT0 + 120 * kSecond, 48000, 48000));
    ASSERT_TRUE(index.markGone(gone)) << index.problem();

    std::vector<std::string> found;
    for (const IndexedLog& log : index.logsBetween(GetParam().fromUs, GetParam().toUs))
        found.push_back(log.name);
    EXPECT_EQ(found, GetParam().found);
    // The count has to agree with the list for the same range, also when that is empty or reversed
    // and the answer is 0.
    EXPECT_EQ(index.logCountBetween(GetParam().fromUs, GetParam().toUs), std::int64_t(found.size()));
    // A rate of 0 and an end past int64 are no errors: they leave no problem text.
    EXPECT_EQ(index.problem(), "");
}

// A covers 100 to 160 s and B 160 to 220 s. "one frame" lasts 22.68 us, so a range from 22 us
// after its start finds it and one from 23 us does not. The empty range lies at 110 s: A begins
// before and ends after that point, so comparing ends alone would find it, yet nothing may be
// found. The start of "endless" plus its length overflows int64, and it still has to be found at
// the end of time.
INSTANTIATE_TEST_SUITE_P(
    Ranges, LogsBetweenTest,
    ::testing::Values(
        Case{"ending where A begins", kT0, kT0 + 100 * kSecond, {}},
        Case{"the first microsecond of A", kT0 + 100 * kSecond, kT0 + 100 * kSecond + 1, {"A"}},
        Case{"inside A", kT0 + 110 * kSecond, kT0 + 130 * kSecond, {"A"}},
        Case{"beginning where A ends", kT0 + 160 * kSecond, kT0 + 170 * kSecond, {"B"}},
        Case{"over the join of A and B", kT0 + 160 * kSecond - 1, kT0 + 160 * kSecond + 1, {"A", "B"}},
        Case{"around A and B", kT0 + 50 * kSecond, kT0 + 250 * kSecond, {"A", "B"}},
        Case{"where no log is", kT0 + 220 * kSecond, kT0 + 300 * kSecond, {}},
        Case{"the last microsecond of one frame", kT0 + 300 * kSecond + 22, kT0 + 301 * kSecond, {"one frame"}},
        Case{"just past one frame", kT0 + 300 * kSecond + 23, kT0 + 301 * kSecond, {}},
        Case{"over logs of rate 0 and of no frames", kT0 + 350 * kSecond, kT0 + 600 * kSecond, {}},
        Case{"reversed", kT0 + 170 * kSecond, kT0 + 110 * kSecond, {}},
        Case{"empty", kT0 + 110 * kSecond, kT0 + 110 * kSecond, {}},
        Case{"at the end of time", kMax - 5, kMax, {"endless"}},
        Case{"all of time", kMin, kMax, {"A", "B", "one frame", "endless"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return testsupport::testNameOf(info.param.description); });

// The time is compared with where logs begin, not with where they end.
struct BeforeCase {
    const char* description;
    std::int64_t us;
    const char* found; // "": none
};

void PrintTo(const BeforeCase& c, std::ostream* out)
{
    *out << c.description;
}

class LastLogBeforeTest : public ::testing::TestWithParam<BeforeCase> {};

TEST_P(LastLogBeforeTest, isThePresentLogOfAudioThatBeganLatestBeforeTheTime)
{
    testsupport::TempFolder folder("archive-before");
    ArchiveIndex index(folder / "archive.db", ArchiveIndex::Mode::Write);
    ASSERT_TRUE(index.isOpen()) << index.problem();
    for (const IndexedLog& log : {
             logNamed("B", kT0 + 160 * kSecond, 48000, 60 * 48000),
             logNamed("A", kT0 + 100 * kSecond, 48000, 60 * 48000),
             logNamed("C first", kT0 + 300 * kSecond, 48000, 48000),
             logNamed("C second", kT0 + 300 * kSecond, 48000, 48000), // the same first frame, a higher id
             logNamed("no frames", kT0 + 500 * kSecond, 48000, 0),
             logNamed("rate 0", kT0 + 510 * kSecond, 0, 1000),
         })
        ASSERT_NE(index.addLog(log), 0) << index.problem();
    // It begins at 200 s, later than B, so at 250 s it would be the answer instead of B if gone
    // logs counted.
    ASSERT_TRUE(index.markGone(index.addLog(logNamed("gone", kT0 + 200 * kSecond, 48000, 48000))))
        << index.problem();

    const std::optional<IndexedLog> found = index.lastLogBefore(GetParam().us);
    // The name makes this a std::string, so the two sides are compared by content, and no log
    // found becomes the empty string the cases use.
    EXPECT_EQ(found ? found->name : "", GetParam().found);
    EXPECT_EQ(index.problem(), "");
}

// The time itself is excluded: at A's first frame there is no log yet, 1 us later it is A. The log
// need not still be running: B ended at 220 s and is the answer at 250 s. Of the two that begin at
// 300 s, the one with the higher id wins. Those at 500 and 510 s have no audio and are passed
// over.
INSTANTIATE_TEST_SUITE_P(
    Times, LastLogBeforeTest,
    ::testing::Values(BeforeCase{"before every log", kT0, ""},
                      BeforeCase{"at the first frame of A", kT0 + 100 * kSecond, ""},
                      BeforeCase{"just after the first frame of A", kT0 + 100 * kSecond + 1, "A"},
                      BeforeCase{"inside B", kT0 + 170 * kSecond, "B"},
                      BeforeCase{"past a gone log", kT0 + 250 * kSecond, "B"},
                      BeforeCase{"after two logs of one first frame", kT0 + 301 * kSecond, "C second"},
                      BeforeCase{"past logs of no audio", kT0 + 600 * kSecond, "C second"},
                      BeforeCase{"the end of time", kMax, "C second"}),
    [](const ::testing::TestParamInfo<BeforeCase>& info) { return testsupport::testNameOf(info.param.description); });

// endUs may lie after us, as a log that began before the time can run on past it; nullopt means
// that no log with audio began before it.
struct EndCase {
    const char* description;
    std::int64_t us;
    std::optional<std::int64_t> endUs;
};

void PrintTo(const EndCase& c, std::ostream* out)
{
    *out << c.description;
}

class LatestEndBeforeTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(LatestEndBeforeTest, isTheLatestEndOfThePresentLogsThatBeganBeforeTheTime)
{
    testsupport::TempFolder folder("archive-end");
    ArchiveIndex index(folder / "archive.db", ArchiveIndex::Mode::Write);
    ASSERT_TRUE(index.isOpen()) << index.problem();
    // At 1000 frames a second, "long" covers 100 to 1100 s and "inside long" 200 to 260 s, so the
    // log that begins later ends earlier.
    for (const IndexedLog& log : {
             logNamed("long", kT0 + 100 * kSecond, 1000, 1000 * 1000), // to kT0 + 1100 s
             logNamed("inside long", kT0 + 200 * kSecond, 1000, 60 * 1000),
             logNamed("later", kT0 + 2000 * kSecond, 1000, 60 * 1000),
             logNamed("no frames", kT0 + 3000 * kSecond, 1000, 0),
         })
        ASSERT_NE(index.addLog(log), 0) << index.problem();
    // Gone: neither its end nor its length counts.
    ASSERT_TRUE(index.markGone(index.addLog(logNamed("gone", kT0 + 150 * kSecond, 1000, 5000 * 1000))))
        << index.problem();

    EXPECT_EQ(index.latestEndBefore(GetParam().us), GetParam().endUs);
    EXPECT_EQ(index.problem(), "");
}

// At 201 s the log begun last is "inside long", which ends at 260 s, but the answer is 1100 s: the
// greatest end counts, so the end of what lastLogBefore finds would not do. The gone log would
// have reached 5150 s. At the end of time the log without frames at 3000 s adds no end, so the
// 2060 s of "later" stand.
INSTANTIATE_TEST_SUITE_P(
    Times, LatestEndBeforeTest,
    ::testing::Values(EndCase{"before every log", kT0 + 100 * kSecond, std::nullopt},
                      EndCase{"inside the long log", kT0 + 150 * kSecond, kT0 + 1100 * kSecond},
                      EndCase{"after a shorter log began inside it", kT0 + 201 * kSecond, kT0 + 1100 * kSecond},
                      EndCase{"past the end of a gone log", kT0 + 1999 * kSecond, kT0 + 1100 * kSecond},
                      EndCase{"past logs of no audio", kMax, kT0 + 2060 * kSecond}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return testsupport::testNameOf(info.param.description); });

} // namespace
