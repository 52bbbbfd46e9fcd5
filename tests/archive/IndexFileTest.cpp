// The index's file: a reader never makes or changes it and is not held up by
// the writer, nor the writer by a reader (WAL); a file of a newer schema, or
// one that is no index, is left byte for byte; a write that fails leaves every
// row as it was; an empty file is given the schema.

#include "archive/ArchiveIndex.h"
#include "tests/archive/SqliteShell.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestNames.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using archive::ArchiveEvent;
using archive::ArchiveIndex;
using archive::IndexedLog;
using archive::LogEnding;
using archive::MinuteLevels;
using archivetest::fileBytes;
using archivetest::SqliteShell;
using Mode = ArchiveIndex::Mode;
using Failure = ArchiveIndex::Failure;

constexpr std::int64_t kT0 = 1'798'900'200'000'000; // 2027-01-02 14:30:00 UTC

// One minute of audio, 60 * 44100 = 2,646,000 frames. The id is left unset because addLog returns
// the one the index gives; logs of different names also get different paths.
IndexedLog finishedLog(const std::string& name)
{
    IndexedLog log;
    log.drive = "C:";
    log.nativePath = "/srv/logs/C/" + name;
    log.name = name;
    log.samplesPerSec = 44100;
    log.bitsPerSample = 16;
    log.channels = 2;
    log.frames = 60 * 44100;
    log.ending = LogEnding::Stop;
    log.firstFrameUs = kT0;
    return log;
}

// The file's modification time to the nanosecond.
std::pair<std::int64_t, std::int64_t> modified(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Seconds alone would miss a write made within the same second. If stat fails, both parts stay
    // 0 from the initialiser above.
    return {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// Every row of every table, as an operator's sqlite3 would print them.
std::vector<std::string> everyRow(const std::string& path)
{
    SqliteShell shell(path);
    std::vector<std::string> rows;
    for (const char* table : {"logs", "minutes", "events"}) {
        // The table's name goes in as a row of its own, so a row cannot pass for one of another
        // table. Counts of the result must allow for these three headings.
        rows.push_back(table);
        for (const std::string& row : shell.rows(std::string("SELECT * FROM ") + table))
            rows.push_back(row);
    }
    return rows;
}

// Public: the tables of cases below make their files through it.
class IndexFileTest : public ::testing::Test {
public:
    // Must stay declared before `path`, whose initialiser uses it.
    testsupport::TempFolder folder{"archive-file"};
    std::string path = folder / "archive.db";

    // An index of one log with one minute and one event, closed.
    std::int64_t makeIndex(int minutes = 1)
    {
        // The index is local, so it is closed on return and SQLite has folded its write-ahead log
        // back into the file: a caller can take the file's bytes as a baseline. In a new file the
        // log gets id 1, which the expected messages of the failing writes below rely on.
        ArchiveIndex index(path, Mode::Write);
        const std::int64_t id = index.addLog(finishedLog("270102143000  - 143100.wav"));
        std::vector<MinuteLevels> levels;
        for (int m = 0; m < minutes; ++m)
            levels.push_back({id, m, kT0 + m * 60'000'000LL, 60 * 44100, -1.0, -20.0, -12.0, -15.0});
        index.replaceMinutes(id, levels);
        index.addEvent({0, kT0, "log-finished", id, "C:", "270102143000  - 143100.wav", "stop", 0});
        // EXPECT and not ASSERT, because a function that returns a value cannot use the ASSERT
        // macros.
        EXPECT_EQ(index.problem(), "");
        return id;
    }
};

TEST_F(IndexFileTest, readingAMissingIndexMakesNoFileNorFolder)
{
    const std::string missing = folder / "veldoran/archive.db";
    ArchiveIndex reader(missing, Mode::Read);

    EXPECT_FALSE(reader.isOpen());
    EXPECT_EQ(reader.failure(), Failure::Missing);
    EXPECT_NE(reader.problem().find(missing), std::string::npos) << reader.problem();
    EXPECT_TRUE(reader.presentLogs().empty());
    EXPECT_EQ(reader.addLog(finishedLog("a.wav")), 0);
    // Looking for the folder covers the file too, as the file could not be there without it.
    EXPECT_FALSE(std::filesystem::exists(folder / "veldoran"));
}

// The bytes and time are compared after the reader's block has ended, so that anything closing it
// might write counts as well.
TEST_F(IndexFileTest, readingLeavesTheFileAsItWasAndRefusesWrites)
{
    const std::int64_t id = makeIndex();
    const std::string bytes = fileBytes(path);
    const auto mtime = modified(path);
    {
        ArchiveIndex reader(path, Mode::Read);
        ASSERT_TRUE(reader.isOpen()) << reader.problem();
        EXPECT_EQ(reader.presentLogs().size(), 1u);
        EXPECT_EQ(reader.minutes(id).size(), 1u);
        EXPECT_EQ(reader.addLog(finishedLog("b.wav")), 0);
        EXPECT_NE(reader.problem().find("reading only"), std::string::npos) << reader.problem();
        EXPECT_FALSE(reader.markGone(id));
        EXPECT_EQ(reader.addEvent({0, kT0, "alarm-raised", 0, "", "", "silence", 0}), 0);
    }
    EXPECT_EQ(fileBytes(path), bytes);
    // Catches a rewrite with the same bytes, which the comparison above would let through.
    EXPECT_EQ(modified(path), mtime);
}

TEST_F(IndexFileTest, aReaderAnswersWhileAnotherConnectionHoldsAWriteTransaction)
{
    makeIndex();
    SqliteShell writer(path);
    // BEGIN IMMEDIATE takes the write lock at once, and the update without a WHERE renames the one
    // log there is. run() gives an empty string when the statements succeed.
    ASSERT_EQ(writer.run("BEGIN IMMEDIATE; UPDATE logs SET name = 'not yet committed'"), "");

    ArchiveIndex reader(path, Mode::Read);
    ASSERT_TRUE(reader.isOpen()) << reader.problem();
    auto logs = reader.presentLogs();
    ASSERT_EQ(logs.size(), 1u) << reader.problem();
    // The reader gets the last committed name, neither waiting for the open transaction nor seeing
    // into it.
    EXPECT_EQ(logs[0].name, "270102143000  - 143100.wav");

    ASSERT_EQ(writer.run("COMMIT"), "");
    // The same reader sees the commit without being opened again, so presentLogs must not leave a
    // read transaction open between calls: it would hold the reader to its old snapshot.
    logs = reader.presentLogs();
    ASSERT_EQ(logs.size(), 1u) << reader.problem();
    EXPECT_EQ(logs[0].name, "not yet committed");
}

TEST_F(IndexFileTest, aWriterIsNotHeldUpByAnotherConnectionsReadTransaction)
{
    ArchiveIndex index(path, Mode::Write);
    ASSERT_NE(index.addLog(finishedLog("a.wav")), 0) << index.problem();
    SqliteShell reader(path);
    ASSERT_EQ(reader.run("BEGIN"), "");
    // A plain BEGIN takes no snapshot in SQLite; the first read does. Without this count the
    // snapshot would start at the later one, which would then give 2.
    ASSERT_EQ(reader.rows("SELECT count(*) FROM logs"), std::vector<std::string>{"1"});

    // With a rollback journal this commit would have to wait for the reader to finish; in WAL mode
    // it goes through beside it.
    EXPECT_NE(index.addLog(finishedLog("b.wav")), 0) << index.problem();
    EXPECT_EQ(index.presentLogs().size(), 2u);
    // The reader's snapshot stays as it began until it ends.
    EXPECT_EQ(reader.rows("SELECT count(*) FROM logs"), std::vector<std::string>{"1"});
    ASSERT_EQ(reader.run("COMMIT"), "");
    EXPECT_EQ(reader.rows("SELECT count(*) FROM logs"), std::vector<std::string>{"2"});
}

// Takes WithParamInterface and not TestWithParam, which would bring in a second ::testing::Test
// base beside the fixture's.
class ModeTest : public IndexFileTest, public ::testing::WithParamInterface<Mode> {};

std::string modeName(const ::testing::TestParamInfo<Mode>& info)
{
    return info.param == Mode::Write ? "writing" : "reading";
}

TEST_P(ModeTest, aNewerSchemaIsLeftByteForByte)
{
    makeIndex();
    // Version 2 is one above the 1 that this schema writes, so it must go up when the schema does.
    // The shell is a temporary, closed at the end of this statement, before the bytes are read.
    ASSERT_EQ(SqliteShell(path).run("PRAGMA user_version = 2"), "");
    const std::string bytes = fileBytes(path);
    const auto mtime = modified(path);
    {
        ArchiveIndex index(path, GetParam());
        EXPECT_FALSE(index.isOpen());
        EXPECT_EQ(index.failure(), Failure::NewerSchema);
        EXPECT_NE(index.problem().find("newer"), std::string::npos) << index.problem();
        EXPECT_EQ(index.addLog(finishedLog("b.wav")), 0);
        // The file does hold a log, but none is listed from a schema the index does not know.
        EXPECT_TRUE(index.presentLogs().empty());
    }
    EXPECT_EQ(fileBytes(path), bytes);
    EXPECT_EQ(modified(path), mtime);
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeTest, ::testing::Values(Mode::Write, Mode::Read), modeName);

// `make` is given the running test's fixture because the folder it damages exists only while that
// test runs.
struct Damage {
    const char* description;
    std::function<void(IndexFileTest&)> make;
};

void PrintTo(const Damage& d, std::ostream* out)
{
    *out << d.description;
}

// Combine pairs both damages with both modes, so the test runs four times.
class DamageTest : public IndexFileTest, public ::testing::WithParamInterface<std::tuple<Damage, Mode>> {};

TEST_P(DamageTest, aFileThatIsNoIndexIsNotOpenedAndNotChanged)
{
    std::get<0>(GetParam()).make(*this);
    const std::string bytes = fileBytes(path);
    // An empty file is another case: a reader calls it Missing and a writer gives it the schema.
    // Damage that left nothing would therefore not test this one.
    ASSERT_FALSE(bytes.empty());
    {
        ArchiveIndex index(path, std::get<1>(GetParam()));
        EXPECT_FALSE(index.isOpen());
        EXPECT_EQ(index.failure(), Failure::Corrupt) << index.problem();
        EXPECT_NE(index.problem().find(path), std::string::npos) << index.problem();
        EXPECT_TRUE(index.presentLogs().empty());
        EXPECT_EQ(index.addLog(finishedLog("b.wav")), 0);
    }
    EXPECT_EQ(fileBytes(path), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamageTest,
    ::testing::Combine(
        ::testing::Values(Damage{"garbage bytes",
                                 [](IndexFileTest& t) {
                                     // The file does not begin with SQLite's header string. The
                                     // stream is a temporary, so its bytes are written out by the
                                     // end of the statement.
                                     std::ofstream(t.path, std::ios::binary)
                                         << std::string(8192, '\x5a') << "not a database";
                                 }},
                          Damage{"an index cut to half its length",
                                 [](IndexFileTest& t) {
                                     // 600 minutes make the file many pages long. The cut leaves
                                     // the first page and its header whole, so opening has to look
                                     // further than the header to find the damage.
                                     t.makeIndex(600);
                                     std::filesystem::resize_file(t.path, std::filesystem::file_size(t.path) / 2);
                                 }}),
        ::testing::Values(Mode::Write, Mode::Read)),
    [](const auto& info) {
        // The mode is part of the name because names in a suite must differ: "garbage bytes" runs
        // once for writing and once for reading.
        return testsupport::testNameOf(std::string(std::get<0>(info.param).description) + " " +
                                       (std::get<1>(info.param) == Mode::Write ? "writing" : "reading"));
    });

// `write` returns whether the write succeeded, so the test expects false. `reason` need only be a
// part of problem().
struct FailingWrite {
    const char* description;
    std::function<bool(ArchiveIndex&, std::int64_t logId)> write;
    const char* reason; // what problem() says of it
};

void PrintTo(const FailingWrite& w, std::ostream* out)
{
    *out << w.description;
}

class FailingWriteTest : public IndexFileTest, public ::testing::WithParamInterface<FailingWrite> {};

TEST_P(FailingWriteTest, leavesEveryRowAsItWas)
{
    const std::int64_t id = makeIndex(3);
    const std::vector<std::string> before = everyRow(path);
    // Three headings, one log, three minutes and one event make 8. This also keeps two empty
    // results from passing as unchanged rows.
    ASSERT_EQ(before.size(), 3u + 1 + 3 + 1);
    {
        ArchiveIndex index(path, Mode::Write);
        EXPECT_FALSE(GetParam().write(index, id));
        // The reason has to be read before the next call, since the successful read below clears
        // it.
        EXPECT_NE(index.problem().find(GetParam().reason), std::string::npos) << index.problem();
        EXPECT_EQ(index.failure(), Failure::Other) << index.problem();
        // The index is still of use after it.
        EXPECT_EQ(index.minutes(id).size(), 3u);
        EXPECT_EQ(index.problem(), "");
    }
    EXPECT_EQ(everyRow(path), before);
}

// A minute without levels, which is allowed, so a write of these can fail only by its log or
// minute number.
MinuteLevels minute(std::int64_t id, int m)
{
    return {id, m, kT0 + m * 60'000'000LL, 60 * 44100, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

INSTANTIATE_TEST_SUITE_P(
    Writes, FailingWriteTest,
    ::testing::Values(
        FailingWrite{"minutes with one minute twice",
                     [](ArchiveIndex& index, std::int64_t id) {
                         // Minutes 0 and 1 are good and the second 1 breaks the uniqueness.
                         // Undoing the write means both removing what went in and bringing back
                         // the three minutes it was to replace.
                         return index.replaceMinutes(id, {minute(id, 0), minute(id, 1), minute(id, 1)});
                     },
                     "writing the minutes of the log 1: UNIQUE constraint failed"},
        FailingWrite{"minutes of no log",
                     [](ArchiveIndex& index, std::int64_t id) {
                         // The index holds log 1 alone, so id + 1 is 2, a log that does not exist.
                         // The wording expected here is the index's own, not SQLite's.
                         return index.replaceMinutes(id + 1, {minute(id + 1, 0)});
                     },
                     "writing the minutes of the log 2: it has no such log"},
        FailingWrite{"an event of no log",
                     [](ArchiveIndex& index, std::int64_t id) {
                         // addEvent returns the new event's id, or 0 on failure. The message
                         // expected comes from SQLite's foreign key check, which is off by default
                         // and so must be turned on for the index's connection.
                         return index.addEvent({0, kT0, "log-gone", id + 1, "C:", "x.wav", "", 0}) != 0;
                     },
                     "adding the event log-gone: FOREIGN KEY constraint failed"},
        FailingWrite{"an update of no log",
                     [](ArchiveIndex& index, std::int64_t id) {
                         // A copy of the real log with just its id changed, so nothing else in it
                         // can be the cause of the failure. To SQL an UPDATE that matches no row
                         // is a success; the index has to notice it itself.
                         IndexedLog log = *index.log(id);
                         log.id = id + 1;
                         return index.updateLog(log);
                     },
                     "it has no log 2"},
        FailingWrite{"no log marked gone", [](ArchiveIndex& index, std::int64_t id) { return index.markGone(id + 1); },
                     "marking the log 2 gone: it has no such log"}),
    [](const auto& info) { return testsupport::testNameOf(info.param.description); });

TEST_F(IndexFileTest, anEmptyFileIsGivenTheSchemaWhenOpenedForWriting)
{
    std::ofstream(path).close();
    {
        ArchiveIndex reader(path, Mode::Read);
        EXPECT_FALSE(reader.isOpen());
        // SQLite itself would take a file of no bytes as an empty database, but to a reader it
        // counts as no index.
        EXPECT_EQ(reader.failure(), Failure::Missing) << reader.problem();
    }
    // The reader has not put the schema in.
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    {
        ArchiveIndex index(path, Mode::Write);
        ASSERT_TRUE(index.isOpen()) << index.problem();
        EXPECT_EQ(index.schemaVersion(), archive::kSchemaVersion);
        ASSERT_NE(index.addLog(finishedLog("a.wav")), 0) << index.problem();
    }
    SqliteShell shell(path);
    // The number is written out instead of taken from kSchemaVersion, so a change of the constant
    // shows up here.
    EXPECT_EQ(shell.rows("PRAGMA user_version"), std::vector<std::string>{"1"});
    EXPECT_EQ(shell.rows("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name"),
              (std::vector<std::string>{"events", "logs", "minutes"}));
    // Opened again, it is taken as it is.
    ArchiveIndex again(path, Mode::Write);
    // Opening for writing a second time must not make the tables anew: the log added before is
    // still there.
    ASSERT_TRUE(again.isOpen()) << again.problem();
    EXPECT_EQ(again.presentLogs().size(), 1u);
}

} // namespace
