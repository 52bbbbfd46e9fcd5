// The index following the logs on the drives: logs it did not know added from
// their names and headers, a file renamed behind the program's back followed,
// a log gone from its drive marked gone, a drive that is not there left alone.

#include "archive/IndexWriter.h"
#include "tests/archive_writer/WriterFixture.h"
#include "tests/support/ScopedEnv.h"

#include <chrono>
#include <ctime>

namespace {

using archive::IndexWriter;
using archive::ListedLog;
using writertest::WriterTest;

// Start and end as the name gives them, in local time: 2 January 2027, 14:30:00 to 14:30:02.
constexpr const char* kName = "270102143000  - 143002.wav";

class CatalogueSync : public WriterTest {
protected:
    // Leaves the index with one present log and one log-added event, the state the tests below
    // start from.
    void SetUp() override
    {
        WriterTest::SetUp();
        writertest::makeAudio(logPath(kName), 2, 8000, 2, 16);
        writer->catalogueChanged({{"D:", logPath(kName)}});
        writer->waitUntilIdle(true);
    }
    // The program ends and starts again.
    void restart()
    {
        // The old writer has to be gone before the new one opens the same database; assigning
        // alone would construct the second while the first still lives.
        writer.reset();
        writer = std::make_unique<IndexWriter>(databasePath);
    }
    // Declared before the writer, so the zone is set before the writer is constructed and outlives
    // it: members are destroyed in reverse order.
    testsupport::ScopedEnv zone{"TZ", "Europe/Berlin"};
    std::unique_ptr<IndexWriter> writer = std::make_unique<IndexWriter>(databasePath);
};

TEST_F(CatalogueSync, logTheIndexDidNotKnowIsAddedFromItsNameAndHeader)
{
    const auto row = logAt(logPath(kName));
    ASSERT_TRUE(row);
    std::tm utc{};
    utc.tm_year = 2027 - 1900;
    utc.tm_mon = 0;
    utc.tm_mday = 2;
    utc.tm_hour = 13; // 14:30 in Berlin in winter
    utc.tm_min = 30;
    // timegm reads the fields as UTC, so the expected value does not itself depend on the zone set
    // above.
    EXPECT_EQ(row->firstFrameUs, static_cast<std::int64_t>(::timegm(&utc)) * 1'000'000);
    EXPECT_EQ(row->precision, archive::TimePrecision::Second);
    EXPECT_EQ(row->ending, archive::LogEnding::Unknown);
    EXPECT_EQ(row->drive, "D:");
    EXPECT_EQ(row->samplesPerSec, 8000);
    EXPECT_EQ(row->bitsPerSample, 16);
    EXPECT_EQ(row->channels, 2);
    // 2 s at 8000 per second; a frame holds one sample of both channels and counts once.
    EXPECT_EQ(row->frames, 16000);
    EXPECT_TRUE(row->loudnessDone);
    EXPECT_EQ(minutesOf(row->id).size(), 1u);
    EXPECT_EQ(eventLines(), std::vector<std::string>{std::string("log-added ") + kName});

    writer->catalogueChanged({{"D:", logPath(kName)}});
    writer->waitUntilIdle(true);
    EXPECT_EQ(eventLines().size(), 1u) << "the same list twice changes nothing";
}

TEST_F(CatalogueSync, fileRenamedBehindTheProgramsBackKeepsItsRow)
{
    const std::int64_t id = logAt(logPath(kName))->id;
    const std::string renamed = logPath("270102143000  - 143002 interview.wav");
    std::filesystem::rename(logPath(kName), renamed);
    // The list names the new path only, so the index has to match it to the old row. Taking it as
    // one log gone and another added would change the id.
    writer->catalogueChanged({{"D:", renamed}});
    writer->waitUntilIdle(true);
    const auto row = logAt(renamed);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->id, id);
    EXPECT_EQ(row->name, "270102143000  - 143002 interview.wav");
    EXPECT_EQ(presentLogs().size(), 1u);
    EXPECT_EQ(eventLines().back(), "log-renamed 270102143000  - 143002 interview.wav (from " + logPath(kName) + ")");
}

// How the log vanishes, and whether its row should then count as gone.
struct AbsenceCase {
    const char* name;
    bool folderToo; // the drive's whole log folder is not there
    bool whileNotRunning; // the program was not running when it went
    bool markedGone;
};
void PrintTo(const AbsenceCase& c, std::ostream* out) { *out << c.name; }

class LogNotListed : public CatalogueSync, public ::testing::WithParamInterface<AbsenceCase> {};

TEST_P(LogNotListed, isGoneOnlyWhenItsDriveIsThereWithoutIt)
{
    const std::int64_t id = logAt(logPath(kName))->id;
    // Destroying the writer first means the file disappears while no writer exists to notice it.
    if (GetParam().whileNotRunning)
        writer.reset();
    // The database lies in a sibling folder, so removing the whole log folder leaves the index
    // intact.
    if (GetParam().folderToo)
        std::filesystem::remove_all(logFolder);
    else
        std::filesystem::remove(logPath(kName));
    if (GetParam().whileNotRunning)
        restart();
    // The same empty list is given in all four cases; only the state of the disk tells a deleted
    // file from an absent drive.
    writer->catalogueChanged({});
    writer->waitUntilIdle(true);
    const auto row = logById(id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->present, !GetParam().markedGone);
    // Compares two truths, so it also checks that no log-gone event ends the list when the drive
    // is away.
    EXPECT_EQ(eventLines().back() == std::string("log-gone ") + kName, GetParam().markedGone);
}

INSTANTIATE_TEST_SUITE_P(Absences, LogNotListed,
                         ::testing::Values(AbsenceCase{"FileDeleted", false, false, true},
                                           AbsenceCase{"FileDeletedWhileNotRunning", false, true, true},
                                           AbsenceCase{"DriveNotMounted", true, false, false},
                                           AbsenceCase{"DriveNotMountedAtTheNextStart", true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CatalogueSync, programsOwnRenameToTheFinishedNameIsNoRenameEvent)
{
    const std::string recording = logPath("270102150000 .wav");
    const std::string finished = logPath("270102150000  - 150001.wav");
    writertest::makeAudio(recording, 1, 8000, 1, 16);
    const std::int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    writer->logStarted({"D:", recording, 8000, 16, 1}, now);
    // Gets the started row into the index before the file changes its name under it.
    writer->waitUntilIdle();
    std::filesystem::rename(recording, finished);
    // The list may be read before the finished name is told.
    writer->catalogueChanged({{"D:", logPath(kName)}, {"D:", finished}});
    // Its frames not known to the program (0): the header's are taken.
    writer->logFinished(recording, finished, archive::LogEnding::Stop, 0, now + 1'000'000);
    // Told again after the finish, the same list must add nothing more.
    writer->catalogueChanged({{"D:", logPath(kName)}, {"D:", finished}});
    writer->waitUntilIdle(true);
    const auto row = logAt(finished);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->ending, archive::LogEnding::Stop);
    // The 0 passed to logFinished gives way to the header's count: 1 s at 8000.
    EXPECT_EQ(row->frames, 8000);
    EXPECT_EQ(presentLogs().size(), 2u);
    // The whole list is compared, so a log-renamed event, or a second log-added one for the
    // finished name, would fail here.
    EXPECT_EQ(eventLines(), (std::vector<std::string>{std::string("log-added ") + kName, "log-started 270102150000 .wav",
                                                      "log-finished 270102150000  - 150001.wav (stop)"}));
}

} // namespace
