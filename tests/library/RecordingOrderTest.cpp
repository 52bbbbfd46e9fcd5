// The list and auto-delete take the logs in the order they were recorded,
// which is their files' own (modification time, equal times by name), when the
// wall clock that names them went back: set back an hour, or the hour that the
// end of summer time repeats. Real files on two drives, their times set as the
// recording would have left them; what is checked is what the operator sees
// (the lines, the selected line) and which file auto-delete removes.

#include "library/PlaybackList.h"
#include "logger/CaptureControl.h"
#include "logger/DriveChoice.h"
#include "logger/LoggerContext.h"
#include "logger/RecordingOrder.h"
#include "logger/LogRecovery.h"
#include "platform/clock/testing/FakeClock.h"
#include "platform/debug/DebugOutput.h"
#include "platform/settings/testing/MemorySettingsStore.h"
#include "tests/library/LogFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using library::kHeadingItemData;
using library::PlaybackList;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kMinute = 60'000'000'000;
constexpr std::int64_t kMillisecond = 1'000'000;
// 2027-10-30 22:00 UTC: the fixtures' logs were recorded from then on.
constexpr std::int64_t kRecorded = 1'824'933'600LL * 1'000'000'000;

struct Log {
    char drive;
    std::string name;
    int minute; // its modification time: minutes after kRecorded
};

struct Line {
    QString text;
    int data;
    bool operator==(const Line&) const = default;
};

void PrintTo(const Line& line, std::ostream* out) { *out << '"' << line.text.toStdString() << "\" " << line.data; }

// The playback side as the shell connects it: the list is refreshed and its
// selected log "loaded".
class ListHooks : public logger::PlaybackHooks {
public:
    explicit ListHooks(PlaybackList& list) : list_(list) {}
    bool rescanLogList() override { return list_.RefreshPlaybackList(); }
    void loadSelectedLog(bool) override {}
    std::size_t logCount() const override { return list_.catalogue().logCount(); }

private:
    PlaybackList& list_;
};

class RecordingOrderTest : public ::testing::Test {
protected:
    RecordingOrderTest()
    {
        state_.goodDrives = {"C:", "D:"};
        state_.autoDelete = 1;
    }

    void put(const std::vector<Log>& logs)
    {
        for (const Log& log : logs)
            folders_.addFile(log.drive, log.name, kRecorded + log.minute * kMinute);
    }

    std::vector<Line> lines() const
    {
        std::vector<Line> out;
        for (int row = 0; row < list_.count(); ++row)
            out.push_back({list_.text(row), list_.itemData(row)});
        return out;
    }

    // Every log file on both drives, "C: name".
    std::vector<std::string> files()
    {
        std::vector<std::string> out;
        for (char letter : {'C', 'D'})
            for (const auto& entry : fs::directory_iterator(folders_.logFolder(letter)))
                out.push_back(std::string{letter, ':', ' '} + entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string deletedFirst()
    {
        const std::vector<std::string> before = files();
        if (!logger::DeleteOldestLog(ctx_))
            return "nothing deleted";
        const std::vector<std::string> after = files();
        std::vector<std::string> gone;
        std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(gone));
        return gone.size() == 1 ? gone[0] : std::to_string(gone.size()) + " files deleted";
    }

    LogFolders folders_;
    core::ProgramState state_;
    PlaybackList list_{state_, folders_.drives()};
    ListHooks hooks_{list_};
    settings::MemorySettingsStore store_;
    clk::FakeClock clock_;
    logger::CaptureControl control_{automation::ComPtr<automation::IDispatch>{}};
    logger::LoggerContext ctx_{state_, store_, folders_.drives(), clock_, control_, nullptr, &hooks_, {}};
};

const QString kSaturday = QStringLiteral("Saturday, October 30, 2027");
const QString kSunday = QStringLiteral("Sunday, October 31, 2027");

TEST_F(RecordingOrderTest, theListAndAutoDeleteFollowTheOrderOfRecordingWhereNamesDoNot)
{
    const struct {
        const char* what;
        std::vector<Log> logs;
        std::vector<Line> lines; // the last line is the selected one
        std::string deletedFirst;
    } cases[] = {
        {"the clock set back an hour across midnight (at 00:15, to 23:15)",
         {{'C', "271030233000  - 234500.wav", 0},
          {'C', "271030234500  - 000000.wav", 15},
          {'D', "271031000000  - 001500.wav", 30},
          {'C', "271030231500  - 233000.wav", 45},
          {'C', "271030233001  - 234500.wav", 60}},
         {{kSaturday, kHeadingItemData},
          {"\t11:30:00 PM-11:45:00 PM", 0},
          {"\t11:45:00 PM-12:00:00 AM", 1},
          {kSunday, kHeadingItemData},
          {"\t12:00:00 AM-12:15:00 AM", 2},
          {kSaturday, kHeadingItemData},
          {"\t11:15:00 PM-11:30:00 PM", 3},
          {"\t11:30:01 PM-11:45:00 PM", 4}},
         "C: 271030233000  - 234500.wav"},
        {"the end of summer time: 01:00 to 02:00 comes twice (Europe/London, 2027-10-31)",
         {{'C', "271031005900  - 010000.wav", 0},
          {'C', "271031010000  - 013000.wav", 1},
          {'C', "271031013000  - 020000.wav", 31},
          {'D', "271031010000  - 013000.wav", 61},
          {'D', "271031013000  - 020000.wav", 91},
          {'C', "271031020000  - 021500.wav", 121}},
         {{kSunday, kHeadingItemData},
          {"\t12:59:00 AM-1:00:00 AM", 0},
          {"\t1:00:00 AM-1:30:00 AM", 1},
          {"\t1:30:00 AM-2:00:00 AM", 2},
          {"\t1:00:00 AM-1:30:00 AM", 3},
          {"\t1:30:00 AM-2:00:00 AM", 4},
          {"\t2:00:00 AM-2:15:00 AM", 5}},
         "C: 271031005900  - 010000.wav"},
        {"equal times are ordered by name, after an earlier time whatever its name",
         {{'D', "271030100000  - 101500.wav", 5},
          {'C', "271030101500  - 103000.wav", 5},
          {'C', "271030094500  - 100000.wav", 5},
          {'D', "271030120000  - 121500.wav", 0}},
         {{kSaturday, kHeadingItemData},
          {"\t12:00:00 PM-12:15:00 PM", 0},
          {"\t9:45:00 AM-10:00:00 AM", 1},
          {"\t10:00:00 AM-10:15:00 AM", 2},
          {"\t10:15:00 AM-10:30:00 AM", 3}},
         "D: 271030120000  - 121500.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (char letter : {'C', 'D'})
            fs::remove_all(folders_.logFolder(letter));
        put(c.logs);
        ASSERT_TRUE(list_.RefreshPlaybackList());
        EXPECT_EQ(lines(), c.lines);
        EXPECT_EQ(list_.selectedRows(), std::vector<int>{list_.count() - 1}) << "the log recorded last is selected";
        EXPECT_EQ(list_.currentRow(), list_.count() - 1);

        // Auto-delete takes the log recorded first, then the next ones in
        // their order, never one recorded after a log it keeps.
        EXPECT_EQ(deletedFirst(), c.deletedFirst);
        for (std::size_t left = c.logs.size() - 1; left > 1; --left) {
            const std::string newest = state_.logCatalog.back().path;
            ASSERT_TRUE(logger::DeleteOldestLog(ctx_));
            EXPECT_EQ(state_.logCatalog.back().path, newest);
        }
        ASSERT_EQ(lines().size(), 2u);
        EXPECT_EQ(lines().back().text, c.lines.back().text) << "the log recorded last is kept to the end";
    }
}

TEST_F(RecordingOrderTest, aLogFinishedAfterTheClockWentBackIsMadeTheNewestAndStaysSo)
{
    // The logs so far, recorded up to 23:45 on a clock that then went back an
    // hour: the next ones are named before them, and written while the
    // system clock is behind them (here: now, years before).
    put({{'C', "271030230000  - 231500.wav", 0},
         {'D', "271030231500  - 233000.wav", 15},
         {'C', "271030233000  - 234500.wav", 30}});
    ASSERT_TRUE(list_.RefreshPlaybackList());
    const std::int64_t newest = kRecorded + 30 * kMinute;

    const struct {
        char drive;
        const char* name;
    } next[] = {{'C', "271030224500  - 230000.wav"}, {'D', "271030230000  - 231500.wav"}, {'C', "271030230001  - 231500.wav"}};
    std::int64_t expected = newest;
    for (const auto& log : next) {
        SCOPED_TRACE(log.name);
        std::ofstream(folders_.logFolder(log.drive) / log.name).put('x');
        const std::string path = std::string{log.drive, ':'} + "\\Veldoran Log Data\\" + log.name;
        debug::ScopedCapture debugLines;
        EXPECT_TRUE(logger::keepRecordingOrder(ctx_, path));
        expected += kMillisecond;
        EXPECT_EQ(folders_.modified(log.drive, log.name), expected) << "1 ms after the newest log";
        ASSERT_EQ(debugLines.lines().size(), 1u);
        EXPECT_NE(debugLines.lines()[0].find("keepRecordingOrder: " + path), std::string::npos) << debugLines.lines()[0];
        ASSERT_TRUE(list_.RefreshPlaybackList());
        EXPECT_EQ(lines().back().text, library::LogTextMaker(false).logLine(log.name));
        EXPECT_EQ(list_.selectedRows(), std::vector<int>{list_.count() - 1});
    }

    // A log that is later already keeps its time, even when the list has
    // catalogued it before the call.
    const std::string later = "271030231500  - 233000.wav";
    folders_.addFile('C', later, expected + kMinute);
    ASSERT_TRUE(list_.RefreshPlaybackList());
    EXPECT_FALSE(logger::keepRecordingOrder(ctx_, "C:\\Veldoran Log Data\\" + later));
    EXPECT_EQ(folders_.modified('C', later), expected + kMinute);

    // After a restart the files alone give the same order.
    core::ProgramState restarted;
    restarted.goodDrives = state_.goodDrives;
    PlaybackList fresh(restarted, folders_.drives());
    ASSERT_TRUE(fresh.RefreshPlaybackList());
    std::vector<Line> freshLines;
    for (int row = 0; row < fresh.count(); ++row)
        freshLines.push_back({fresh.text(row), fresh.itemData(row)});
    EXPECT_EQ(freshLines, lines());
    EXPECT_EQ(deletedFirst(), "C: 271030230000  - 231500.wav");
}

TEST_F(RecordingOrderTest, aLogThatIsNotThereIsNamedAndNothingChanges)
{
    put({{'C', "271030230000  - 231500.wav", 0}});
    ASSERT_TRUE(list_.RefreshPlaybackList());
    try {
        logger::keepRecordingOrder(ctx_, "C:\\Veldoran Log Data\\271030224500  - 230000.wav");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("271030224500  - 230000.wav is not there"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(folders_.modified('C', "271030230000  - 231500.wav"), kRecorded);
}

// A cut log finished at the next start is listed by its last write, after the
// logs recorded before it even when its name sorts before theirs.
TEST_F(RecordingOrderTest, aRecoveredCutLogTakesItsPlaceByItsLastWrite)
{
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    const std::int64_t hourAgo = now - 60 * kMinute;
    folders_.addFile('C', "271030233000  - 234500.wav", hourAgo);
    folders_.addFile('C', "271030234500  - 000000.wav", hourAgo + 15 * kMinute);
    // Recorded after the clock went back an hour, cut after 2 s of audio
    // (8000 bytes a second) with its header never updated.
    {
        std::string bytes = "RIFF";
        const auto le = [&](std::uint32_t v, int n) {
            for (int i = 0; i < n; ++i)
                bytes.push_back(static_cast<char>(v >> (8 * i)));
        };
        le(36, 4);
        bytes += "WAVEfmt ";
        le(16, 4), le(1, 2), le(1, 2), le(8000, 4), le(8000, 4), le(1, 2), le(8, 2);
        bytes += "data";
        le(0, 4);
        bytes.append(16000, '\x80');
        std::ofstream(folders_.logFolder('C') / "271030231500 .wav", std::ios::binary) << bytes;
    }
    folders_.setModified('C', "271030231500 .wav", hourAgo + 30 * kMinute);
    const auto recovered = logger::RecoverCutLogs(folders_.drives(), state_.goodDrives);
    ASSERT_EQ(recovered.size(), 1u);
    ASSERT_EQ(recovered[0].finished, "271030231500  - 231502.wav");

    ASSERT_TRUE(list_.RefreshPlaybackList());
    EXPECT_EQ(lines(), (std::vector<Line>{{kSaturday, kHeadingItemData},
                                          {"\t11:30:00 PM-11:45:00 PM", 0},
                                          {"\t11:45:00 PM-12:00:00 AM", 1},
                                          {"\t11:15:00 PM-11:15:02 PM", 2}}));
    EXPECT_EQ(list_.selectedRows(), std::vector<int>{3});
    EXPECT_EQ(deletedFirst(), "C: 271030233000  - 234500.wav");
}

} // namespace
