// A log's start and finish as an operator reads them in the system log: info
// lines naming the log by its file system path, the finish with how it ended,
// its length and its frames; a device that fails is a warning naming the log.
// Over the real capture control writing real files.

#include "logger/LogEventLines.h"
#include "platform/debug/DebugOutput.h"
#include "tests/logger/LoggerFixture.h"

#include <QDateTime>

#include <functional>
#include <string>
#include <vector>

namespace {

using logger::LogEnd;

const QDateTime k14_30_05(QDate(1996, 6, 12), QTime(14, 30, 5));

struct Ending {
    const char* name;
    std::function<void(LoggerFixture&)> arrange; // before the start
    std::function<void(logger::LogRecorder&, clk::FakeClock&)> end;
    const char* finishedName;
    const char* finishLine; // after "Log finished: <path> "
    const char* nextLog;    // the log started by the ending, if any
};

class LogEventLines : public LoggerFixture, public ::testing::WithParamInterface<Ending> {
protected:
    std::string pathOf(const std::string& name) const { return (logFolder('C') / name).string(); }
};

void PrintTo(const Ending& e, std::ostream* os)
{
    *os << e.name;
}

TEST_P(LogEventLines, aLogsStartAndFinishAreInfoLinesWithItsOwnPath)
{
    const Ending& e = GetParam();
    if (e.arrange)
        e.arrange(*this);
    debug::ScopedCapture lines;
    clock_.setNow(k14_30_05);
    recorder_->requestStart();
    device_.deliver(std::string(3000, 'a')); // 3,000 frames at 8 bits, mono
    e.end(*recorder_, clock_);

    std::vector<std::string> expected = {
        "Log started: " + pathOf("960612143005 .wav") + " (drive C:)\n",
        "Log finished: " + pathOf(e.finishedName) + " " + e.finishLine + "\n",
    };
    if (*e.nextLog)
        expected.push_back("Log started: " + pathOf(e.nextLog) + " (drive C:)\n");
    EXPECT_EQ(lines.linesAt(debug::Priority::Info), expected);
    EXPECT_TRUE(lines.warnings().empty()) << lines.warnings().front();
}

const Ending kEndings[] = {
    {"a stop", nullptr,
     [](logger::LogRecorder& recorder, clk::FakeClock& clock) {
         clock.advance((4 * 60 + 57) * 1000 + 450);
         recorder.requestStop();
     },
     "960612143005  - 143502.wav", "(stopped; 297.4 s, 3000 frames)", ""},
    {"a rollover at its length", [](LoggerFixture& t) { t.stateForTest().maxTime = 1; },
     [](logger::LogRecorder& recorder, clk::FakeClock& clock) {
         for (int tick = 1; tick <= 120; ++tick) { // 60.120 s: the first tick past the minute
             clock.advance(501);
             recorder.elapsedTick();
         }
     },
     "960612143005  - 143105.wav", "(rolled over; 60.1 s, 3000 frames)", "960612143105 .wav"},
    {"the window's closing", nullptr,
     [](logger::LogRecorder& recorder, clk::FakeClock& clock) {
         clock.advance(10'000);
         recorder.closeWindow();
     },
     "960612143005  - 143015.wav", "(closed with the program; 10.0 s, 3000 frames)", ""},
};

INSTANTIATE_TEST_SUITE_P(Endings, LogEventLines, ::testing::ValuesIn(kEndings),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name))
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });

using LogEventLine = LoggerFixture;

TEST_F(LogEventLine, aDeviceThatCannotBeOpenedIsAWarningNamingTheLogAndNoStart)
{
    device_.failOpen(wavein::MMSYSERR_NODRIVER);
    clock_.setNow(k14_30_05);
    debug::ScopedCapture lines;
    recorder_->requestStart();
    const std::vector<std::string> warnings = lines.warnings();
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.front(), "Error opening input device for " + (logFolder('C') / "960612143005 .wav").string() + "\n");
    EXPECT_TRUE(lines.linesAt(debug::Priority::Info).empty()) << "no log, so no start";
}

TEST(LogEventLineText, aFinishWhoseFramesCannotBeReadGivesItsLengthOnly)
{
    EXPECT_EQ(logger::logFinishedLine("/logs/x.wav", LogEnd::Stopped, 1999, std::nullopt),
              "Log finished: /logs/x.wav (stopped; 1.9 s)\n");
    EXPECT_EQ(logger::framesInLog("/nonexistent/x.wav"), std::nullopt);
}

} // namespace
