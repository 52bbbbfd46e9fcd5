// What goes into the index comes out as it went in: a log with every field,
// its minutes (silence as NULL), events; and the file shows endings and time
// precision as words an operator reads with sqlite3.

#include "archive/ArchiveIndex.h"
#include "tests/archive/SqliteShell.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

namespace {

using archive::ArchiveEvent;
using archive::ArchiveIndex;
using archive::IndexedLog;
using archive::LogEnding;
using archive::MinuteLevels;
using archive::TimePrecision;
using archivetest::SqliteShell;

// 2027-01-02 14:30:00.123456 UTC.
constexpr std::int64_t kStartUs = 1'798'900'200'123'456;

// A log still being written: no frames yet, ending Recording, and no id, since addLog hands that
// out. Tests change what they need on their own copy.
IndexedLog recordingLog()
{
    IndexedLog log;
    log.drive = "C:";
    log.nativePath = "/srv/logs/C/_270102143000.wav";
    log.name = "_270102143000.wav";
    log.samplesPerSec = 48000;
    log.bitsPerSample = 24;
    log.channels = 2;
    log.frames = 0;
    log.ending = LogEnding::Recording;
    log.firstFrameUs = kStartUs;
    log.precision = TimePrecision::Device;
    log.chain = 7;
    // 2,880,000 frames at 48,000 a second are 60 s, which is why the chain's origin lies
    // 60,000,000 us before the first frame; change one and the other must follow.
    log.chainFrame = 2'880'000;
    log.chainOriginUs = kStartUs - 60'000'000;
    // An identity with the top bit set: SQLite's integers are signed.
    log.fileDevice = 0x8000'0000'0000'0803ull;
    // All 64 bits set, which is -1 when read as signed; it has to come back as the same unsigned
    // number, and logOfFile has to match on it.
    log.fileInode = std::numeric_limits<std::uint64_t>::max();
    return log;
}

// Ties references to the fields, so a field left out here goes untested. The tuple holds no
// copies: use it within the expression that fetched the log, as the EXPECT_EQ lines do.
auto fields(const IndexedLog& l)
{
    return std::tie(l.id, l.drive, l.nativePath, l.name, l.samplesPerSec, l.bitsPerSample, l.channels, l.frames,
                    l.ending, l.firstFrameUs, l.precision, l.chain, l.chainFrame, l.chainOriginUs, l.fileDevice,
                    l.fileInode, l.present, l.loudnessDone);
}

// A level without a value equals only another without one, so silence stored as a number would
// fail. The levels used below are exact binary fractions, so == needs no tolerance.
auto fields(const MinuteLevels& m)
{
    return std::tie(m.logId, m.minute, m.startUs, m.frames, m.peakDbfs, m.rmsDbfs, m.momentaryMaxLufs,
                    m.shortTermMaxLufs);
}

auto fields(const ArchiveEvent& e)
{
    return std::tie(e.id, e.timeUs, e.kind, e.logId, e.drive, e.log, e.detail, e.frames);
}

class IndexRowsTest : public ::testing::Test {
protected:
    // Members are made in this order and destroyed in reverse, so the index is gone before the
    // folder that holds its file.
    testsupport::TempFolder folder{"archive-rows"};
    std::string path = folder / "veldoran/archive.db";
    ArchiveIndex index{path, ArchiveIndex::Mode::Write};
};

TEST_F(IndexRowsTest, aLogComesBackWithEveryFieldByIdPathAndFile)
{
    ASSERT_TRUE(index.isOpen()) << index.problem();
    IndexedLog log = recordingLog();
    // The new id goes into the expected log, because fields() compares it too; 0 means that the
    // add failed.
    log.id = index.addLog(log);
    ASSERT_NE(log.id, 0) << index.problem();

    EXPECT_EQ(fields(*index.log(log.id)), fields(log));
    EXPECT_EQ(fields(*index.logAtPath(log.nativePath)), fields(log));
    EXPECT_EQ(fields(*index.logOfFile(log.fileDevice, log.fileInode)), fields(log));

    // Finished: renamed, its frames known, rolled over.
    log.nativePath = "/srv/logs/C/270102143000  - 143100.wav";
    log.name = "270102143000  - 143100.wav";
    log.frames = 60 * 48000;
    log.ending = LogEnding::Rollover;
    ASSERT_TRUE(index.updateLog(log)) << index.problem();
    EXPECT_EQ(fields(*index.log(log.id)), fields(log));
    EXPECT_FALSE(index.logAtPath("/srv/logs/C/_270102143000.wav"));

    // Marking a log gone keeps its row: the id still finds it, with present false, while lookups
    // by path or file and the list of present logs pass over it.
    ASSERT_TRUE(index.markGone(log.id)) << index.problem();
    EXPECT_FALSE(index.log(log.id)->present);
    EXPECT_FALSE(index.logAtPath(log.nativePath));
    EXPECT_FALSE(index.logOfFile(log.fileDevice, log.fileInode));
    EXPECT_TRUE(index.presentLogs().empty());
    EXPECT_EQ(index.problem(), "");
}

TEST_F(IndexRowsTest, minutesComeBackWithSilenceAsNoLevelAndReplaceTheOldOnes)
{
    IndexedLog log = recordingLog();
    log.ending = LogEnding::Stop;
    // 90 s of audio: one full minute and a second one of 30 s.
    log.frames = 90 * 48000;
    log.id = index.addLog(log);
    ASSERT_NE(log.id, 0) << index.problem();
    ASSERT_EQ(index.logsWithoutLoudness(10).size(), 1u);

    std::vector<MinuteLevels> minutes(2);
    minutes[0] = {log.id, 0, kStartUs, 60 * 48000, -0.5, -18.25, -9.75, -14.0};
    minutes[1] = {log.id, 1, kStartUs + 60'000'000, 30 * 48000, std::nullopt, std::nullopt, std::nullopt,
                  std::nullopt};
    // Storing the minutes also marks the log's loudness as done, which takes it off
    // logsWithoutLoudness.
    ASSERT_TRUE(index.replaceMinutes(log.id, minutes)) << index.problem();

    const auto stored = index.minutes(log.id);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(fields(stored[0]), fields(minutes[0]));
    EXPECT_EQ(fields(stored[1]), fields(minutes[1]));
    EXPECT_TRUE(index.log(log.id)->loudnessDone);
    EXPECT_TRUE(index.logsWithoutLoudness(10).empty());
    // A minute is chosen by its start, not by overlap: minute 0 starts 1 us before the range and
    // is left out though its audio runs on into it; minute 1 starts 1 us before the range's end
    // and is found.
    const auto second = index.minutesBetween(kStartUs + 1, kStartUs + 60'000'001);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].minute, 1);

    SqliteShell shell(path);
    // The shell puts | between columns and prints NULL as nothing, so 1|| is minute 1 with both
    // levels NULL.
    EXPECT_EQ(shell.rows("SELECT minute, peak_dbfs, rms_dbfs FROM minutes ORDER BY minute"),
              (std::vector<std::string>{"0|-0.5|-18.25", "1||"}));

    // A shorter list leaves no old minute behind: minute 1 goes.
    ASSERT_TRUE(index.replaceMinutes(log.id, {minutes[0]})) << index.problem();
    EXPECT_EQ(index.minutes(log.id).size(), 1u);
}

TEST_F(IndexRowsTest, eventsComeBackInTimeOrderWithinTheirRange)
{
    const std::int64_t logId = index.addLog(recordingLog());
    ArchiveEvent started{0, kStartUs, "log-started", logId, "C:", "_270102143000.wav", "", 0};
    ArchiveEvent lost{0, kStartUs + 5'000'000, "audio-lost", logId, "C:", "_270102143000.wav", "", 4800};
    ArchiveEvent alarm{0, kStartUs + 2'000'000, "alarm-raised", 0, "", "", "silence: no audio for 2 s", 0};
    ArchiveEvent later{0, kStartUs + 6'000'000, "alarm-cleared", 0, "", "", "silence", 0};
    // Added out of time order, at 0, 5, 2 and 6 s; the pointers let the ids land in the events
    // compared below.
    for (ArchiveEvent* event : {&started, &lost, &alarm, &later}) {
        event->id = index.addEvent(*event);
        ASSERT_NE(event->id, 0) << index.problem();
    }

    // The range is half-open: it ends at the time of the last event, which is therefore not found.
    const auto found = index.eventsBetween(kStartUs, later.timeUs);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(fields(found[0]), fields(started));
    EXPECT_EQ(fields(found[1]), fields(alarm));
    EXPECT_EQ(fields(found[2]), fields(lost));
}

TEST_F(IndexRowsTest, anOperatorReadsEndingsAndPrecisionAsWords)
{
    IndexedLog log = recordingLog();
    log.ending = LogEnding::Rollover;
    index.addLog(log);
    log.ending = LogEnding::Recovered;
    log.precision = TimePrecision::Second;
    // The same path and file again, yet a row of its own; ORDER BY id gives the order of adding.
    index.addLog(log);

    SqliteShell shell(path);
    EXPECT_EQ(shell.rows("SELECT ending, time_precision FROM logs ORDER BY id"),
              (std::vector<std::string>{"rollover|device", "recovered|second"}));
    EXPECT_EQ(shell.rows("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    EXPECT_EQ(shell.rows("PRAGMA user_version"), std::vector<std::string>{"1"});
}

TEST(ArchiveIndexPath, isUnderTheDataHomeOrTheHomesLocalShare)
{
    const testsupport::ScopedEnv home("HOME", "/home/op");
    struct Case {
        std::optional<std::string> dataHome;
        std::string expected;
    };
    // An empty XDG_DATA_HOME counts as unset: both fall back to .local/share under HOME.
    for (const Case& c : {Case{"/var/data", "/var/data/veldoran/archive.db"},
                          Case{"", "/home/op/.local/share/veldoran/archive.db"},
                          Case{std::nullopt, "/home/op/.local/share/veldoran/archive.db"}}) {
        const testsupport::ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
        EXPECT_EQ(ArchiveIndex::defaultPath(), c.expected) << c.dataHome.value_or("(unset)");
    }
}

} // namespace
