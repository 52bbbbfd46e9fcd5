// The alarm rules fed with scripted readings: each alarm raised once when its
// condition begins, cleared once when it ends, never repeated between, and
// raised again only after a clear; the texts say what an administrator reads.

#include "alarms/AlarmRules.h"

#include "tests/alarms/ScriptedReading.h"
#include "tests/support/TestNames.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using alarms::AlarmChange;
using alarms::AlarmKind;
using alarms::AlarmRules;
using alarms::AlarmSettings;
using alarms::Reading;
using alarmtests::At;
using alarmtests::kEpochMs;
using alarmtests::kHour;
using alarmtests::kLogA;
using alarmtests::kLogB;

// "silence raised: <text>", as the system log's line begins.
std::string said(const AlarmChange& change)
{
    // The alarm's name, its state and its text go into one string, so a single comparison against
    // a script's line checks the kind of alarm, whether it was raised or cleared, and the wording.
    return std::string(alarms::alarmName(change.kind)) + " " + alarms::stateName(change) + ": " + change.text;
}

// Turns the whole answer of one call into lines, in the order the changes came. An empty answer
// becomes an empty list, which is how the tests say that nothing may be reported.
std::vector<std::string> said(const std::vector<AlarmChange>& changes)
{
    std::vector<std::string> lines;
    for (const AlarmChange& change : changes)
        lines.push_back(said(change));
    return lines;
}

// One reading and the exact answer expected to it. The steps of a script share one AlarmRules, so
// what a step expects depends on those before it, and moving or removing one can change the rest.
struct Step {
    At at;
    // Empty means the reading must bring no change, which shows that an alarm is neither raised
    // early nor told twice.
    std::vector<std::string> changes;
    // Applied before the reading, as a re-read of the settings file is.
    std::optional<AlarmSettings> settings = std::nullopt;
};

// A history played from a new AlarmRules. The name also becomes the test's name, so no two scripts
// may share one.
struct Script {
    const char* name;
    std::vector<Step> steps;
};

// Changes the space limit alone; the other settings keep their defaults. Zero switches the alarm
// off, as the text of its clear says.
AlarmSettings withMinHours(double hours)
{
    AlarmSettings settings;
    settings.minHours = hours;
    return settings;
}

// Sets both halves of the silence rule, the level and how long the input must stay at or below it.
AlarmSettings withSilence(double level, int seconds)
{
    AlarmSettings settings;
    settings.silenceLevelDbfs = level;
    settings.silenceSeconds = seconds;
    return settings;
}

// quiet() gives the silent time directly, so 29 s brings nothing and 30 s raises. The clear at 42
// s says 41 s because the reading that ends the silence carries only 0.5; the length is that of
// the reading before. While recording, a reading without levels neither raises nor clears silence.
// For the stopped alarm, input is first missing at 4 s and the alarm comes at 7 s, 3 s later; the
// gaps from 2 to 4 s and from 6 to 8 s are too short, with audio arriving between them.
const std::vector<Script>& scripts()
{
    // The audio-lost clear counts from the last growth of the total: 1300 first appears at 30 s,
    // so 89 s is too early and 90 s clears; 1301 then reports 1 frame, the growth and not the
    // total. Hours are cut, not rounded, to one decimal: 24 h less 144 s is 23.96 and reads 23.9.
    // A clipping run counts both its end seconds, so readings from 0 to 4 s make 5 s, and those
    // from 5 to 10 s make 6 s although the one at 9 s has no levels.
    static const std::vector<Script> table = {
        {"silence raised after its seconds, cleared when the input rises, raised again",
         {
             {At(0).quiet(0), {}},
             {At(29).quiet(29), {}},
             {At(30).quiet(30), {"silence raised: the input has stayed at or below -60.0 dBFS for 30 s"}},
             {At(31).quiet(31), {}},
             {At(41).quiet(41), {}},
             {At(42).quiet(0.5), {"silence cleared: the input rose above -60.0 dBFS after 41 s"}},
             {At(43).quiet(1.5), {}},
             {At(73).quiet(31.5), {"silence raised: the input has stayed at or below -60.0 dBFS for 31 s"}},
         }},
        {"silence waits for measured levels and is cleared when no log is recorded",
         {
             {At(30).quiet(30).unmeasured(), {}},
             {At(31).quiet(31), {"silence raised: the input has stayed at or below -60.0 dBFS for 31 s"}},
             {At(32).quiet(0).unmeasured(), {}},
             {At(33).idle(), {"silence cleared: no log is recorded any more, after 31 s at or below -60.0 dBFS"}},
             {At(34).quiet(40).idle(), {}},
         }},
        {"silence follows new settings from the next reading",
         {
             {At(10).quiet(10), {}},
             {At(11).quiet(11),
              {"silence raised: the input has stayed at or below -45.5 dBFS for 11 s"},
              withSilence(-45.5, 10)},
         }},
        {"stopped by an outage, by audio that stopped arriving, cleared by recording and by a stop on request",
         {
             {At(0), {}},
             {At(1).outage("the log folder /srv/logs could not be made: Permission denied"),
              {"stopped raised: recording stopped: the log folder /srv/logs could not be made: Permission denied"}},
             {At(2).outage("NO MORE SPACE"), {}},
             {At(3), {"stopped cleared: recording again into " + kLogA}},
             {At(4).noInput(), {}},
             {At(6).noInput(), {}},
             {At(7).noInput(),
              {"stopped raised: no audio reaches the log: the sound input has delivered nothing for 5 s or more"}},
             {At(8).noInput(), {}},
             {At(9).log(kLogB), {"stopped cleared: recording again into " + kLogB}},
             {At(10).outage("NO MORE SPACE"), {"stopped raised: recording stopped: NO MORE SPACE"}},
             {At(11).idle(), {"stopped cleared: recording is no longer wanted (stopped on request)"}},
             {At(12).idle(), {}},
         }},
        {"a log whose audio comes a few seconds late is not stopped",
         {
             {At(0), {}},
             {At(2).noInput(), {}},
             {At(4).noInput(), {}},
             {At(5), {}},
             {At(6).noInput(), {}},
             {At(8).noInput(), {}},
         }},
        {"audio-lost raised at each new loss, cleared 60 s after the last",
         {
             {At(0), {}},
             {At(1).lost(1234), {"audio-lost raised: 1234 audio frames were lost"}},
             {At(30).lost(1300), {}},
             {At(89).lost(1300), {}},
             {At(90).lost(1300),
              {"audio-lost cleared: no audio lost for 60 s (1300 frames in all since the program started)"}},
             {At(91).lost(1301), {"audio-lost raised: 1 audio frame was lost"}},
         }},
        {"space raised below the minimum hours, cleared at or above them",
         {
             {At(0).available(30 * kHour), {}},
             {At(1).available(20 * kHour + 1800),
              {"space raised: the selected drives hold 20.5 hours of recording, less than the 24 required"}},
             {At(2).available(20 * kHour), {}},
             {At(3).available(24 * kHour), {"space cleared: the selected drives hold 24.0 hours again"}},
             {At(4).available(24 * kHour - 144),
              {"space raised: the selected drives hold 23.9 hours of recording, less than the 24 required"}},
         }},
        {"space switched off by MinHours 0 is cleared by the next reading and stays off",
         {
             {At(0).available(2 * kHour),
              {"space raised: the selected drives hold 2.0 hours of recording, less than the 24 required"}},
             {At(1).available(2 * kHour), {"space cleared: the space alarm is switched off (MinHours=0)"},
              withMinHours(0)},
             {At(2).available(0), {}},
             {At(3).available(0),
              {"space raised: the selected drives hold 0.0 hours of recording, less than the 0.5 required"},
              withMinHours(0.5)},
             {At(4).available(kHour), {"space cleared: the space alarm is switched off (MinHours=0)"},
              withMinHours(0)},
             {At(5).available(87 * kHour + 2160),
              {"space raised: the selected drives hold 87.6 hours of recording, less than the 100000 required"},
              withMinHours(100000)},
         }},
        {"clipping raised when its readings span 5 s of audio, cleared after 60 s without",
         {
             {At(0).peak(0), {}},
             {At(1).peak(-0.1), {}},
             {At(2).peak(0), {}},
             {At(3).peak(0), {}},
             {At(4).peak(0), {"clipping raised: the input has peaked at or above -0.1 dBFS for 5 s"}},
             {At(5).peak(0), {}},
             {At(64).peak(-3), {}},
             {At(65).peak(-3), {"clipping cleared: no clipping for 60 s"}},
             {At(66).peak(0), {}},
             {At(70).peak(0), {"clipping raised: the input has peaked at or above -0.1 dBFS for 5 s"}},
         }},
        {"clipping runs are broken by a quieter peak, not by a reading without levels",
         {
             {At(0).peak(0), {}},
             {At(3).peak(0), {}},
             {At(4).peak(-0.2), {}},
             {At(5).peak(0), {}},
             {At(8).peak(0), {}},
             {At(9).unmeasured(), {}},
             {At(10).peak(0), {"clipping raised: the input has peaked at or above -0.1 dBFS for 6 s"}},
         }},
    };
    return table;
}

// A case shows as its name in a failure and in ctest's list.
void PrintTo(const Script& c, std::ostream* out)
{
    *out << c.name;
}

// Holds no state; the test body makes a new AlarmRules for each script, so no raised alarm passes
// from one script to the next.
class AlarmScript : public ::testing::TestWithParam<Script> {};

TEST_P(AlarmScript, changesAtTheScriptedReadingsOnly)
{
    AlarmRules rules;
    for (const Step& step : GetParam().steps) {
        // Set before observe, so that this very reading is judged by the new values: an input
        // quiet for 11 s is short of the default 30 s but past the new 10 s, and raises at once. A
        // step without settings leaves the earlier ones in force.
        if (step.settings)
            rules.setSettings(*step.settings);
        // Every step fails on the same source line, so the trace tells which reading it was, by
        // its monotonic time: 42000 ms for At(42).
        SCOPED_TRACE("reading at " + std::to_string(step.at.reading.monotonicMs) + " ms");
        // The full list is compared, so a missing, extra or reordered change fails. EXPECT lets
        // the later steps run on, and their failures may only follow from the first.
        EXPECT_EQ(said(rules.observe(step.at.reading)), step.changes);
    }
}

INSTANTIATE_TEST_SUITE_P(, AlarmScript, ::testing::ValuesIn(scripts()),
                         [](const auto& info) { return testsupport::testNameOf(info.param.name); });

TEST(AlarmRules, aChangeCarriesItsReadingsFiguresLogTimeAndTheNextSequenceNumber)
{
    AlarmRules rules;
    rules.observe(At(0).reading);
    // One reading that starts three alarms: 31 s of silence against 30, 12 lost frames, and 5
    // hours against 24. The indexes below rely on the order silence, audio-lost, space.
    const std::vector<AlarmChange> changes = rules.observe(At(30).quiet(31).lost(12).available(5 * kHour).reading);
    // ASSERT, because the indexing below would read past the end of a shorter list.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(said(changes[0]), "silence raised: the input has stayed at or below -60.0 dBFS for 31 s");
    EXPECT_EQ(changes[0].log, kLogA);
    EXPECT_EQ(changes[0].drive, "D:");
    EXPECT_EQ(changes[0].unixMs, kEpochMs + 30000);
    // The silence change carries the lost frames and the room left as well as its own figures.
    // Their order counts: the interruption test below picks frames_lost by index 2.
    EXPECT_EQ(changes[0].figures, (std::vector<alarms::Figure>{{"peak_dbfs", -72.1},
                                                                {"silent_seconds", 31},
                                                                {"frames_lost", 12},
                                                                {"seconds_available", 5.0 * kHour}}));
    EXPECT_EQ(said(changes[1]), "audio-lost raised: 12 audio frames were lost");
    EXPECT_EQ(said(changes[2]),
              "space raised: the selected drives hold 5.0 hours of recording, less than the 24 required");
    // Numbers start at 1 in a new AlarmRules and go by change, not by reading.
    EXPECT_EQ((std::vector<std::uint64_t>{changes[0].sequence, changes[1].sequence, changes[2].sequence}),
              (std::vector<std::uint64_t>{1, 2, 3}));

    // Only the silence ends here. The total of 12 has not grown, but 1 s is far from the 60 s that
    // clear audio-lost, and 5 hours are still below 24.
    const std::vector<AlarmChange> next = rules.observe(At(31).quiet(0).lost(12).available(5 * kHour).reading);
    ASSERT_EQ(next.size(), 1u);
    // A clear takes a number just as a raise does, and the count runs on across calls.
    EXPECT_EQ(next[0].sequence, 4u);
    EXPECT_EQ(rules.raisedNames(), (std::vector<std::string>{"audio-lost", "space"}));
    EXPECT_FALSE(rules.isRaised(AlarmKind::Silence));
}

TEST(AlarmRules, anInterruptedLogStaysStoppedUntilAnotherOneRecords)
{
    AlarmRules rules;
    // Gives the rules a last reading to draw on: its 7 lost frames turn up in the interruption's
    // figures, though the call below passes none.
    rules.observe(At(0).lost(7).reading);
    // An interruption is told outside the readings, so its log, drive and time are handed in, and
    // the alarm is raised without waiting for the next observe.
    const std::vector<AlarmChange> raised =
        rules.interrupted("the log folder /srv/logs is gone", kLogA, "D:", kEpochMs + 1500);
    ASSERT_EQ(said(raised), std::vector<std::string>{"stopped raised: recording stopped: the log folder /srv/logs is gone"});
    EXPECT_EQ(raised[0].log, kLogA);
    EXPECT_EQ(raised[0].drive, "D:");
    EXPECT_EQ(raised[0].unixMs, kEpochMs + 1500);
    EXPECT_EQ(raised[0].figures[2], (alarms::Figure{"frames_lost", 7}));

    // Made before the interruption was told: it still names the gone log.
    EXPECT_EQ(said(rules.observe(At(1).lost(7).reading)), std::vector<std::string>{});
    EXPECT_EQ(said(rules.interrupted("the log folder /srv/logs is gone", kLogA, "D:", kEpochMs + 2000)),
              std::vector<std::string>{});
    // The outage reading gives another reason, but the alarm is already raised, so the stop is
    // told once, with its first reason.
    EXPECT_EQ(said(rules.observe(At(2).outage("the log folder /srv/logs could not be made").reading)),
              std::vector<std::string>{});
    // Recording into another log ends the interruption. The reading at 1 s also said recording,
    // but into kLogA, the interrupted log, and so cleared nothing.
    EXPECT_EQ(said(rules.observe(At(3).log(kLogB).lost(7).reading)),
              std::vector<std::string>{"stopped cleared: recording again into " + kLogB});
    EXPECT_FALSE(rules.isRaised(AlarmKind::Stopped));
}

TEST(AlarmRules, aChangesTextIsOneLineWhateverItsReasonAndLogHold)
{
    AlarmRules rules;
    // The line feed in the reason becomes one question mark, which keeps the change on a single
    // line.
    EXPECT_EQ(said(rules.observe(At(0).outage("the log folder\ncould not be made").reading)),
              std::vector<std::string>{"stopped raised: recording stopped: the log folder?could not be made"});
    // A clear follows the same rule for the log's path: the carriage return between a and b is
    // shown as a question mark.
    EXPECT_EQ(said(rules.observe(At(1).log("/srv/logs/a\rb.wav").reading)),
              std::vector<std::string>{"stopped cleared: recording again into /srv/logs/a?b.wav"});
}

} // namespace
