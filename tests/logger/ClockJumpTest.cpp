// The wall clock moves while logs record: set back and forward by hand, and
// the local clock's repeated hour at the end of summer time. A name's stop is
// its start plus its real length, the jump is said once, and the next log is
// named by the new time.

#include "logger/DriveChoice.h"
#include "platform/debug/DebugOutput.h"
#include "tests/logger/LoggerFixture.h"

#include <QTimeZone>

#include <cstdlib>
#include <ctime>

namespace {

using ClockJump = LoggerFixture;

// The catalogue's names, earliest recorded first.
std::vector<std::string> catalogued(const core::ProgramState& state)
{
    std::vector<std::string> names;
    for (const core::LogEntry& log : state.logCatalog)
        names.push_back(log.name);
    return names;
}

int countContaining(const std::vector<std::string>& lines, const std::string& part)
{
    int n = 0;
    for (const std::string& line : lines)
        n += line.find(part) != std::string::npos;
    return n;
}

TEST_F(ClockJump, aClockSetBackAndForwardIsSaidOnceAndNamesTheNextLogOnly)
{
    state_.maxTime = 1;
    clock_.setNow(QDateTime(QDate(1996, 6, 12), QTime(14, 30, 5)));
    recorder_->requestStart();
    debug::ScopedCapture lines;

    clock_.advance(20'000);
    clock_.setNow(clock_.now().addSecs(-3600)); // 13:30:25
    recorder_->elapsedTick();
    clock_.advance(501);
    recorder_->elapsedTick(); // the jump is said once
    EXPECT_EQ(countContaining(lines.warnings(), "The wall clock moved by -3600 s while C:\\Veldoran Log Data\\960612143005 .wav"), 1)
        << testing::PrintToString(lines.warnings());

    clock_.advance(40'499); // 61 s into the log: it rolls over
    recorder_->elapsedTick();
    EXPECT_EQ(logFiles('C'), (std::vector<std::string>{"960612133106 .wav", "960612143005  - 143106.wav"}));

    clock_.advance(10'000);
    clock_.setNow(clock_.now().addSecs(3600)); // forward again: 14:31:16
    recorder_->elapsedTick();
    EXPECT_EQ(countContaining(lines.warnings(), "The wall clock moved by +3600 s while C:\\Veldoran Log Data\\960612133106 .wav"), 1);
    clock_.advance(51'000);
    recorder_->elapsedTick();
    recorder_->requestStop();
    // Each finished name ends after it starts, by the log's real length.
    EXPECT_EQ(logFiles('C'), (std::vector<std::string>{"960612133106  - 133207.wav", "960612143005  - 143106.wav",
                                                        "960612143207  - 143207.wav"}));
    EXPECT_EQ(countContaining(lines.warnings(), "The wall clock moved"), 2);

    // The list and auto-delete keep the order of recording, not of names.
    const std::vector<std::string> recorded{"960612143005  - 143106.wav", "960612133106  - 133207.wav",
                                            "960612143207  - 143207.wav"};
    EXPECT_EQ(catalogued(state_), recorded);
    ASSERT_TRUE(logger::DeleteOldestLog(*ctx_));
    EXPECT_EQ(catalogued(state_), (std::vector<std::string>(recorded.begin() + 1, recorded.end())));
}

// The end of summer time in London: 01:00 to 02:00 local comes twice on
// 31 October 2027. Nothing jumps in real time, so nothing is said; a log
// across 02:00 BST is named by its start and its real length.
class SummerTimeEnd : public LoggerFixture {
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        savedTz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        ::setenv("TZ", "Europe/London", 1);
        ::tzset();
        LoggerFixture::SetUp();
    }
    void TearDown() override
    {
        LoggerFixture::TearDown();
        if (savedTz_)
            ::setenv("TZ", savedTz_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    std::optional<std::string> savedTz_;
};

TEST_F(SummerTimeEnd, logsAcrossTheRepeatedHourAreNamedByTheirRealLength)
{
    state_.maxTime = 1;
    // 00:59:30 UTC is 01:59:30 BST; a minute later it is 01:00:30 GMT.
    clock_.setNow(QDateTime(QDate(2027, 10, 31), QTime(0, 59, 30), QTimeZone::utc()).toLocalTime());
    ASSERT_EQ(clock_.now().time(), QTime(1, 59, 30)) << "no Europe/London zone here";
    debug::ScopedCapture lines;
    recorder_->requestStart();
    clock_.advance(60'600);
    recorder_->elapsedTick(); // rolls over at 01:00:30 GMT
    clock_.advance(61'000);
    recorder_->elapsedTick();
    recorder_->requestStop();
    EXPECT_EQ(logFiles('C'), (std::vector<std::string>{"271031010030  - 010131.wav", "271031010131  - 010131.wav",
                                                        "271031015930  - 010030.wav"}));
    EXPECT_EQ(countContaining(lines.warnings(), "The wall clock moved"), 0);
    const std::vector<std::string> recorded{"271031015930  - 010030.wav", "271031010030  - 010131.wav",
                                            "271031010131  - 010131.wav"};
    EXPECT_EQ(catalogued(state_), recorded);
    ASSERT_TRUE(logger::DeleteOldestLog(*ctx_));
    EXPECT_EQ(catalogued(state_), (std::vector<std::string>(recorded.begin() + 1, recorded.end())));
}

} // namespace
