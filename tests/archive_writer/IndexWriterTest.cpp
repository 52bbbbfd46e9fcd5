// The program's writer on a real SQLite file: the rows and events of the
// program's calls, chains of one stream across logs and runs, and the
// database's turns (locked, corrupt, newer), read back as another process does.

#include "archive/IndexWriter.h"
#include "platform/debug/DebugOutput.h"
#include "tests/archive_writer/WriterFixture.h"

#include <linux/ioprio.h>
#include <sqlite3.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

namespace {

using archive::IndexWriter;
using archive::LogEnding;
using archive::TimePrecision;
using writertest::WriterTest;

// 2 January 2027, 14:30:00 UTC, in microseconds.
constexpr std::int64_t kStartUs = 1'798'900'200'000'000; // a time of the log's first frame
constexpr int kRate = 8000;

// A line counts once however often it holds the words, as each comparison adds 0 or 1.
int countMatching(const std::vector<std::string>& lines, const std::string& words)
{
    int count = 0;
    for (const std::string& line : lines)
        count += line.find(words) != std::string::npos;
    return count;
}

// The I/O priorities (class and level, as ioprio_get gives them) of the
// threads of this process at `nice`.
std::vector<long> ioPrioritiesOfThreadsAtNice(int nice)
{
    std::vector<long> priorities;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        // The command's name may itself hold spaces or parentheses, so the fields are counted from
        // the last ')' and not from the start of the line.
        const std::string stat = writertest::fileBytes(task.path().string() + "/stat");
        // The fields after the command's closing parenthesis begin with the third; nice is the 19th.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        // The empty body is meant: 17 reads, fields 3 to 19, each overwrite the last and leave the
        // nice value in `field`.
        for (int at = 3; at <= 19 && fields >> field; ++at) {
        }
        if (std::stoi(field) == nice) {
            const int tid = std::stoi(task.path().filename().string());
            // Called by number because glibc has no wrapper for it. Given a thread's id, it
            // answers for that thread alone.
            priorities.push_back(::syscall(SYS_ioprio_get, IOPRIO_WHO_PROCESS, tid));
        }
    }
    return priorities;
}

// Adds to the shared fixture one way to play a log's whole life through the writer.
class IndexWriterTest : public WriterTest {
protected:
    // A log of `seconds` recorded under its recording name and finished as
    // `finished`, its first frame at `frame` of stream `stream`.
    void recordLog(IndexWriter& writer, const std::string& stamp, const std::string& finished, double seconds,
                   std::uint64_t stream, std::uint64_t frame, std::int64_t firstFrameUs, LogEnding ending)
    {
        // Follows the program's own order: start, first frame, rename, finish. Nothing here waits
        // for the worker, so it may come to the early calls when the file already has its finished
        // name.
        const std::string recording = logPath(stamp + " .wav");
        writertest::makeAudio(recording, seconds, kRate, 1, 16);
        writer.logStarted({"C:", recording, kRate, 16, 1}, firstFrameUs);
        writer.firstFrameKnown(recording, firstFrameUs, stream, frame);
        std::filesystem::rename(recording, logPath(finished));
        // Frames and end time both derive from `seconds`: 3 s gives 24000 frames and an end
        // 3'000'000 us after the first frame.
        writer.logFinished(recording, logPath(finished), ending, static_cast<std::int64_t>(seconds * kRate),
                           firstFrameUs + static_cast<std::int64_t>(seconds * 1e6));
    }
};

TEST_F(IndexWriterTest, logsOfOneStreamShareAChainExactToTheFrame)
{
    {
        IndexWriter writer(databasePath);
        recordLog(writer, "270102143000", "270102143000  - 143003.wav", 3, 1, 0, kStartUs, LogEnding::Rollover);
        // The input's time of the next log is 250 us off what its frames say: the frames place it.
        recordLog(writer, "270102143003", "270102143003  - 143005.wav", 2, 1, 3 * kRate, kStartUs + 3'000'250,
                  LogEnding::Stop);
        writer.waitUntilIdle(true);
        EXPECT_EQ(writer.problem(), "");
    }
    const auto first = logAt(logPath("270102143000  - 143003.wav"));
    const auto second = logAt(logPath("270102143003  - 143005.wav"));
    ASSERT_TRUE(first && second);
    // The first log of a chain has its own id as the chain's number, and later logs carry that id.
    EXPECT_EQ(first->chain, first->id);
    EXPECT_EQ(second->chain, first->id);
    EXPECT_EQ(second->chainFrame, 3 * kRate);
    EXPECT_EQ(second->chainOriginUs, kStartUs);
    EXPECT_EQ(first->firstFrameUs, kStartUs);
    // Placed by frames: 24000 at 8000 per second is 3'000'000 us after the chain's origin, so the
    // 250 us in the call leave no trace.
    EXPECT_EQ(second->firstFrameUs, kStartUs + 3'000'000);
    EXPECT_EQ(second->precision, TimePrecision::Device);
    EXPECT_EQ(first->ending, LogEnding::Rollover);
    EXPECT_EQ(second->ending, LogEnding::Stop);
    EXPECT_EQ(second->frames, 2 * kRate);
    EXPECT_EQ(second->name, "270102143003  - 143005.wav");
    EXPECT_EQ(second->drive, "C:");
    EXPECT_TRUE(first->loudnessDone && second->loudnessDone);
    EXPECT_EQ(minutesOf(second->id).size(), 1u);
    EXPECT_EQ(eventLines(), (std::vector<std::string>{
                                "log-started 270102143000 .wav", "log-finished 270102143000  - 143003.wav (rollover)",
                                "log-started 270102143003 .wav", "log-finished 270102143003  - 143005.wav (stop)"}));
}

TEST_F(IndexWriterTest, workerThreadRunsAtTheLowestPriorities)
{
    // No thread may be at nice 19 beforehand, or the one found below could not be told to be the
    // writer's. The test thus needs a process that is not itself run at that level.
    ASSERT_TRUE(ioPrioritiesOfThreadsAtNice(19).empty());
    IndexWriter writer(databasePath);
    writer.catalogueChanged({});
    writer.waitUntilIdle(true);
    // Between two measurements, the lowest best-effort level.
    EXPECT_EQ(ioPrioritiesOfThreadsAtNice(19), std::vector<long>{IOPRIO_PRIO_VALUE(IOPRIO_CLASS_BE, 7)});
}

TEST_F(IndexWriterTest, aLaterRunsFirstStreamIsANewChain)
{
    // Each pass builds and destroys a writer, which makes it a run of its own. Both logs have
    // stream 1, frame 0 and the same time, so nothing but the run tells their chains apart. No
    // wait comes before the end of a pass: the calls must be carried out by the time the writer is
    // destroyed.
    for (const char* stamp : {"270102143000", "270102150000"}) {
        IndexWriter writer(databasePath);
        recordLog(writer, stamp, std::string(stamp) + "  - 235959.wav", 1, 1, 0, kStartUs, LogEnding::Exit);
    }
    const auto earlier = logAt(logPath("270102143000  - 235959.wav"));
    const auto later = logAt(logPath("270102150000  - 235959.wav"));
    ASSERT_TRUE(earlier && later);
    EXPECT_EQ(later->chain, later->id);
    EXPECT_NE(later->chain, earlier->chain);
}

TEST_F(IndexWriterTest, deletionsLostAudioAndAlarmsAreEvents)
{
    const std::string kept = "270102143000  - 143001.wav";
    const std::string deleted = "270102143001  - 143002.wav";
    const std::string roomMade = "270102143002  - 143003.wav";
    {
        IndexWriter writer(databasePath);
        recordLog(writer, "270102143000", kept, 1, 1, 0, kStartUs, LogEnding::Rollover);
        // Names the log by its recording name although the file is already renamed, and the event
        // keeps the name it was given.
        writer.audioLost(480, logPath("270102143000 .wav"), "C:", kStartUs + 1);
        // The event's detail joins kind and text as "silence: no audio for 10 s"; the empty text
        // of the clearing call leaves just "silence".
        writer.alarmChanged(true, "silence", "no audio for 10 s", logPath(kept), "C:", kStartUs + 2);
        writer.alarmChanged(false, "silence", "", logPath(kept), "C:", kStartUs + 3);
        recordLog(writer, "270102143001", deleted, 1, 1, kRate, kStartUs + 4, LogEnding::Rollover);
        recordLog(writer, "270102143002", roomMade, 1, 1, 2 * kRate, kStartUs + 5, LogEnding::Stop);
        // The flag chooses the event: true gives deleted-by-operator, false deleted-by-ring-buffer
        // with its reason. Both files are still on the disk, so it is the call, not the file's
        // absence, that takes a log out of the present ones.
        writer.logDeleted(logPath(deleted), true, "", kStartUs + 10'000'000);
        writer.logDeleted(logPath(roomMade), false, "no room on C:", kStartUs + 11'000'000);
    }
    EXPECT_EQ(countMatching(eventLines(), "audio-lost 270102143000 .wav 480 frames"), 1);
    EXPECT_EQ(countMatching(eventLines(), "alarm-raised " + kept + " (silence: no audio for 10 s)"), 1);
    EXPECT_EQ(countMatching(eventLines(), "alarm-cleared " + kept + " (silence)"), 1);
    EXPECT_EQ(countMatching(eventLines(), "deleted-by-operator " + deleted), 1);
    EXPECT_EQ(countMatching(eventLines(), "deleted-by-ring-buffer " + roomMade + " (no room on C:)"), 1);
    std::vector<std::string> present;
    for (const archive::IndexedLog& log : presentLogs())
        present.push_back(log.name);
    EXPECT_EQ(present, std::vector<std::string>{kept});
}

// Whether an earlier run had told the index of the log, and the precision its time should then
// have.
struct RecoveryCase {
    const char* name;
    bool startedInTheIndex;
    TimePrecision precision;
};
void PrintTo(const RecoveryCase& c, std::ostream* out) { *out << c.name; }

class RecoveredLog : public IndexWriterTest, public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(RecoveredLog, keepsTheTimeItsStartGaveElseTakesItsName)
{
    const std::string recording = logPath("270102143000 .wav");
    const std::string finished = logPath("270102143000  - 143002.wav");
    writertest::makeAudio(recording, 2, kRate, 1, 16);
    if (GetParam().startedInTheIndex) {
        // Stands for a run that broke off: the log is started and its first frame known, but
        // logFinished is never called before the writer goes.
        IndexWriter crashed(databasePath);
        crashed.logStarted({"C:", recording, kRate, 16, 1}, kStartUs);
        crashed.firstFrameKnown(recording, kStartUs, 1, 0);
    }
    std::filesystem::rename(recording, finished);
    {
        IndexWriter writer(databasePath);
        // The time passed is a minute after the log's start. Where the start is in the index, the
        // row must keep that and not take this one.
        writer.logRecovered("C:", finished, kStartUs + 60'000'000);
        writer.waitUntilIdle(true);
    }
    const auto row = logAt(finished);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->ending, LogEnding::Recovered);
    EXPECT_EQ(row->precision, GetParam().precision);
    EXPECT_EQ(row->frames, 2 * kRate);
    EXPECT_TRUE(row->loudnessDone);
    // Checked in this case alone: a time taken from the name is local, and this test sets no zone.
    if (GetParam().startedInTheIndex) {
        EXPECT_EQ(row->firstFrameUs, kStartUs);
    }
    // One present log means the row begun under the recording name became the finished one, with
    // no second row beside it.
    EXPECT_EQ(presentLogs().size(), 1u);
    EXPECT_EQ(countMatching(eventLines(), "log-recovered 270102143000  - 143002.wav"), 1);
}

INSTANTIATE_TEST_SUITE_P(Starts, RecoveredLog,
                         ::testing::Values(RecoveryCase{"StartedInTheIndex", true, TimePrecision::Device},
                                           RecoveryCase{"NeverSeenBegin", false, TimePrecision::Second}),
                         [](const auto& info) { return std::string(info.param.name); });

// Another connection, as an operator's sqlite3 shell holds one.
class OtherConnection {
public:
    // sqlite3_open makes a missing file, which the newer-schema test relies on, but not a missing
    // folder.
    explicit OtherConnection(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
    ~OtherConnection() { sqlite3_close(db_); }
    // Runs all statements in `sql` up to the first that fails. Gives SQLite's message, or "" when
    // there is none; the message is SQLite's memory, hence copied and then freed with
    // sqlite3_free.
    std::string run(const std::string& sql)
    {
        char* error = nullptr;
        sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
        const std::string why = error ? error : "";
        sqlite3_free(error);
        return why;
    }

private:
    sqlite3* db_ = nullptr;
};

TEST_F(IndexWriterTest, writesAskedForWhileLockedAppearOnceTheLockIsReleased)
{
    {
        // The index has to exist before it can be locked: the fixture makes only the log folder,
        // and this writer makes the index's folder and file.
        IndexWriter maker(databasePath);
        maker.catalogueChanged({});
        maker.waitUntilIdle();
    }
    auto other = std::make_unique<OtherConnection>(databasePath);
    ASSERT_EQ(other->run("BEGIN EXCLUSIVE"), "");
    // Begun before the writer, so that the warning of the lock and the line of its end are both
    // caught.
    debug::ScopedCapture lines;
    IndexWriter writer(databasePath, IndexWriter::Timing{std::chrono::milliseconds(50)});
    const std::string recording = logPath("270102143000 .wav");
    writertest::makeAudio(recording, 1, kRate, 1, 16);
    writer.logStarted({"C:", recording, kRate, 16, 1}, kStartUs);
    // The worker meets the lock in its own time, so its problem is polled for up to 600 x 50 ms =
    // 30 s. Running out of tries is no failure here; the assertion after the loop decides.
    for (int wait = 0; writer.problem().find("locked") == std::string::npos && wait < 600; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(writer.problem().find("locked"), std::string::npos) << writer.problem();
    // Calls made while the worker waits for the lock return as always.
    writer.firstFrameKnown(recording, kStartUs, 1, 0);
    // The same path twice: the log is finished without a change of name.
    writer.logFinished(recording, recording, LogEnding::Stop, kRate, kStartUs + 1'000'000);
    // Read while the other connection still holds its exclusive transaction: the index must open
    // for a reader and show none of the waiting writes.
    EXPECT_TRUE(presentLogs().empty());

    // Ends the exclusive transaction; only from here on can the writer get its turn.
    ASSERT_EQ(other->run("COMMIT"), "");
    other.reset();
    writer.waitUntilIdle(true);
    const auto row = logAt(recording);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->ending, LogEnding::Stop);
    // Device precision comes from firstFrameKnown, which was called during the lock, so this shows
    // that the call was kept and not dropped.
    EXPECT_EQ(row->precision, TimePrecision::Device);
    EXPECT_TRUE(row->loudnessDone);
    EXPECT_EQ(writer.problem(), "");
    // One warning for the whole wait, however often the lock was tried.
    EXPECT_EQ(countMatching(lines.warnings(), "is locked"), 1);
    EXPECT_EQ(countMatching(lines.lines(), "is in use again"), 1);
}

TEST_F(IndexWriterTest, corruptFileIsMovedAsideAndTheIndexBuiltAgainFromTheCatalogue)
{
    // No writer has run yet, and writeBytes makes no folders.
    std::filesystem::create_directories(folder / "index");
    std::string garbage;
    // Whole sentences until at least 8192 bytes are there. The text does not begin as a SQLite
    // file must, so it cannot pass for an empty or a new database.
    while (garbage.size() < 8192)
        garbage += "This is not a database; it is what a failing disk left. ";
    writertest::writeBytes(databasePath, garbage);
    const std::string log = logPath("270102143000  - 143002.wav");
    writertest::makeAudio(log, 2, kRate, 1, 16);
    debug::ScopedCapture lines;
    {
        IndexWriter writer(databasePath);
        writer.catalogueChanged({{"C:", log}});
        writer.waitUntilIdle(true);
    }
    std::vector<std::string> aside;
    // The name must match as a whole, with exactly 14 digits at its end, so any other file in the
    // folder is passed over.
    for (const auto& entry : std::filesystem::directory_iterator(folder / "index"))
        if (std::regex_match(entry.path().filename().string(), std::regex("archive\\.db\\.corrupt-[0-9]{14}")))
            aside.push_back(entry.path().string());
    ASSERT_EQ(aside.size(), 1u);
    // The damaged file is kept as it was, not repaired or cut.
    EXPECT_EQ(writertest::fileBytes(aside[0]), garbage);
    const auto row = logAt(log);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->loudnessDone);
    EXPECT_EQ(eventLines(), std::vector<std::string>{"log-added 270102143000  - 143002.wav"});
    // With a single warning in all, the two counts below must both find their words in that one
    // line.
    EXPECT_EQ(lines.warnings().size(), 1u);
    EXPECT_EQ(countMatching(lines.warnings(), "is corrupt"), 1);
    EXPECT_EQ(countMatching(lines.warnings(), "moved aside to " + aside[0]), 1);
}

TEST_F(IndexWriterTest, missingDatabaseIsMadeWithOneWarningLine)
{
    debug::ScopedCapture lines;
    {
        IndexWriter writer(databasePath);
        writer.catalogueChanged({});
        writer.waitUntilIdle();
    }
    EXPECT_TRUE(std::filesystem::exists(databasePath));
    // Compares the full list, so the wording, the closing line break and the absence of a second
    // warning all count.
    EXPECT_EQ(lines.warnings(), std::vector<std::string>{"Archive index: " + databasePath
                                                         + " was not there: a new index is begun, and fills itself "
                                                           "from the logs\n"});
}

TEST_F(IndexWriterTest, newerSchemaIsLeftByteForByte)
{
    std::filesystem::create_directories(folder / "index");
    {
        OtherConnection newer(databasePath);
        // The version number marks the schema as newer than the program's, and the table gives the
        // file content that could be damaged.
        ASSERT_EQ(newer.run("CREATE TABLE tomorrow(x); INSERT INTO tomorrow VALUES (1); PRAGMA user_version = 99"),
                  "");
    }
    // Taken after the other connection has closed, so no write of its own can still change the
    // file.
    const std::string before = writertest::fileBytes(databasePath);
    const std::string log = logPath("270102143000  - 143002.wav");
    writertest::makeAudio(log, 2, kRate, 1, 16);
    debug::ScopedCapture lines;
    {
        IndexWriter writer(databasePath);
        // A start, a finish and a list, each of which would write to an index of the program's own
        // version.
        writer.logStarted({"C:", log, kRate, 16, 1}, kStartUs);
        writer.logFinished(log, log, LogEnding::Stop, 2 * kRate, kStartUs);
        writer.catalogueChanged({{"C:", log}});
        writer.waitUntilIdle(true);
        EXPECT_NE(writer.problem().find("newer"), std::string::npos) << writer.problem();
    }
    EXPECT_EQ(writertest::fileBytes(databasePath), before);
    // Three calls, yet the refusal is told once.
    EXPECT_EQ(countMatching(lines.warnings(), "newer"), 1);
}

} // namespace
