// The archive's days and a day's strip: which local days hold audio, and for
// each clock minute of a day whether a log covers it, whether it was silent,
// how loud it was, and what happened.

#include "archive/ArchiveIndex.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestNames.h"
#include "tests/web/ServedArchive.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace webtest {
namespace {

// The minutes [from, to) of a day by the clock, "10:00" to "10:30".
struct Minutes {
    int from;
    int to;
};
constexpr int at(int hour, int minute) { return hour * 60 + minute; }

class ServedDay : public ServedArchive {
protected:
    static QJsonObject day(const std::string& date)
    {
        const httplib::Result answer = get("/api/day?date=" + date);
        EXPECT_TRUE(answer) << date;
        if (!answer)
            return {};
        EXPECT_EQ(answer->status, 200) << date << ": " << answer->body;
        EXPECT_EQ(answer->get_header_value("Cache-Control"), "no-store");
        return jsonOf(answer->body).object();
    }
    static const FixtureDay& fixtureDay(const std::string& date)
    {
        return *std::find_if(archive().days.begin(), archive().days.end(),
                             [&](const FixtureDay& day) { return day.date == date; });
    }
};

TEST_F(ServedDay, theDaysWithAudioAreListedNewestFirst)
{
    const httplib::Result answer = get("/api/days");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    const QJsonObject days = jsonOf(answer->body).object();
    // 2026-12-31 holds only a log the ring buffer deleted: no audio.
    const QJsonArray expected{QJsonObject{{"date", "2027-01-02"}, {"logs", 6}},
                              QJsonObject{{"date", "2027-01-01"}, {"logs", 50}}};
    EXPECT_EQ(days.value("days").toArray(), expected) << answer->body;
    EXPECT_EQ(days.value("index").toString(), "") << answer->body;
}

// µs since 1970 of a local time with its offset ("2027-02-03T10:00:00+01:00").
std::int64_t isoUs(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toMSecsSinceEpoch() * 1000;
}

TEST_F(ServedArchive, aLogThatBeganEarlierButEndsLaterKeepsItsLaterDays)
{
    // An index of its own, of rows alone (the days are the index's): a log of
    // 3 February 10:00 to 5 February 12:00, and one of an hour on 4 February
    // that begins after it, as a clock set wrong or a copy leaves them.
    testsupport::TempFolder home("overlap", work());
    {
        archive::ArchiveIndex index((home.path() / ".local/share/veldoran/archive.db").string(),
                                    archive::ArchiveIndex::Mode::Write);
        ASSERT_TRUE(index.isOpen()) << index.problem();
        const auto addLog = [&](const char* name, const char* from, std::int64_t seconds) {
            archive::IndexedLog log;
            log.drive = "C:";
            log.nativePath = (home.path() / name).string();
            log.name = name;
            log.samplesPerSec = 8000;
            log.bitsPerSample = 16;
            log.channels = 1;
            log.frames = seconds * 8000;
            log.ending = archive::LogEnding::Rollover;
            log.firstFrameUs = isoUs(from);
            EXPECT_NE(index.addLog(log), 0) << index.problem();
        };
        addLog("270203100000  - 120000.wav", "2027-02-03T10:00:00+01:00", 50 * 3600);
        addLog("270204090000  - 100000.wav", "2027-02-04T09:00:00+01:00", 3600);
    }
    QProcessEnvironment env = environment();
    env.insert("HOME", QString::fromStdString(home.path().string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((home.path() / ".config").string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((home.path() / ".local/share").string()));
    const ProgramRun shown = runWeb({"--show-token"}, env);
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    WebServer own(home.path(), env);
    ASSERT_EQ(own.start(), "");

    httplib::Client client("127.0.0.1", own.port());
    const httplib::Result answer =
        client.Get("/api/days", {{"Authorization", "Bearer " + shown.out.substr(0, shown.out.find('\n'))}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << answer->body;
    const QJsonObject days = jsonOf(answer->body).object();
    const QJsonArray expected{QJsonObject{{"date", "2027-02-05"}, {"logs", 1}},
                              QJsonObject{{"date", "2027-02-04"}, {"logs", 2}},
                              QJsonObject{{"date", "2027-02-03"}, {"logs", 1}}};
    EXPECT_EQ(days.value("days").toArray(), expected) << answer->body;
    EXPECT_EQ(days.value("index").toString(), "") << answer->body;
}

struct DayStrip {
    const char* date;
    std::vector<std::pair<Minutes, char>> states; // every other minute is '0'
    std::vector<Minutes> rising;                  // minutes each louder than the one before
};

class DayStripTest : public ServedDay, public ::testing::WithParamInterface<DayStrip> {};

TEST_P(DayStripTest, showsEachMinuteCoveredSilentOrMissingWithItsLevel)
{
    const DayStrip& strip = GetParam();
    const QJsonObject day = this->day(strip.date);
    const FixtureDay& made = fixtureDay(strip.date);
    EXPECT_EQ(day.value("date").toString().toStdString(), strip.date);
    EXPECT_EQ(day.value("startUs").toInteger(), made.startUs);
    EXPECT_EQ(day.value("endUs").toInteger(), made.startUs + 86'400'000'000);
    EXPECT_EQ(day.value("minutes").toInt(), 1440);
    EXPECT_EQ(day.value("utcOffsets").toArray(), (QJsonArray{QJsonArray{0, 3600}}));

    std::string expected(1440, '0');
    for (const auto& [minutes, state] : strip.states)
        std::fill(expected.begin() + minutes.from, expected.begin() + minutes.to, state);
    const std::string state = day.value("state").toString().toStdString();
    ASSERT_EQ(state.size(), 1440u);
    for (int m = 0; m < 1440; m += 60)
        EXPECT_EQ(state.substr(std::size_t(m), 60), expected.substr(std::size_t(m), 60)) << "hour " << m / 60;

    const QJsonArray level = day.value("level").toArray();
    ASSERT_EQ(level.size(), 1440);
    for (int m = 0; m < 1440; ++m)
        EXPECT_EQ(level[m].isDouble(), expected[std::size_t(m)] == '1') << "minute " << m << " state " << expected[std::size_t(m)];
    for (const Minutes& rising : strip.rising)
        for (int m = rising.from + 1; m < rising.to; ++m)
            EXPECT_GT(level[m].toDouble(), level[m - 1].toDouble() + 0.5) << "minute " << m;

    const QJsonArray logs = day.value("logs").toArray();
    ASSERT_EQ(logs.size(), qsizetype(made.logs.size()));
    for (std::size_t i = 0; i < made.logs.size(); ++i) {
        const QJsonObject log = logs[qsizetype(i)].toObject();
        EXPECT_EQ(log.value("name").toString().toStdString(), made.logs[i].name);
        EXPECT_EQ(log.value("id").toInteger(), made.logs[i].id);
        EXPECT_EQ(log.value("drive").toString(), "C:");
        EXPECT_EQ(log.value("fromUs").toInteger(), made.logs[i].fromUs) << made.logs[i].name;
        EXPECT_EQ(log.value("toUs").toInteger(), made.logs[i].toUs) << made.logs[i].name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Days, DayStripTest,
    ::testing::Values(
        DayStrip{"2027-01-01",
                 {{{at(10, 0), at(10, 30)}, '1'}, {{at(10, 45), at(11, 0)}, '2'}, {{at(23, 55), at(24, 0)}, '1'}},
                 {{at(10, 0), at(10, 30)}, {at(23, 55), at(24, 0)}}},
        DayStrip{"2027-01-02", {{{at(0, 0), at(0, 20)}, '1'}}, {{at(0, 0), at(0, 5)}}}),
    [](const auto& info) { return testsupport::testNameOf(info.param.date); });

TEST_F(ServedDay, aDayListsWhatHappenedInIt)
{
    const QJsonArray events = day("2027-01-01").value("events").toArray();
    ASSERT_EQ(events.size(), qsizetype(archive().events.size()));
    for (std::size_t i = 0; i < archive().events.size(); ++i) {
        const QJsonObject event = events[qsizetype(i)].toObject();
        EXPECT_EQ(event.value("timeUs").toInteger(), archive().events[i].timeUs);
        EXPECT_EQ(event.value("kind").toString().toStdString(), archive().events[i].kind);
        EXPECT_EQ(event.value("detail").toString().toStdString(), archive().events[i].detail);
    }
    EXPECT_EQ(day("2027-01-02").value("events").toArray(), QJsonArray{});
}

TEST_F(ServedDay, aDayThatIsNoDateOrHoldsNoAudioIsRefusedWithAReason)
{
    struct Asked {
        const char* date;
        int status;
    };
    const Asked asked[] = {
        {"2027-13-01", 400}, {"2027-1-1", 400},   {"", 400},           {"..%2F..%2Fetc%2Fpasswd", 400},
        {"2027-02-30", 400}, {"20270101", 400},   {"2027-01-01x", 400}, {"2027-01-03", 404},
        {"2026-12-31", 404}, {"1970-01-01", 404},
    };
    for (const Asked& one : asked) {
        const httplib::Result answer = get(std::string("/api/day?date=") + one.date);
        ASSERT_TRUE(answer) << one.date;
        EXPECT_EQ(answer->status, one.status) << one.date << ": " << answer->body;
        EXPECT_EQ(answer->get_header_value("Content-Type"), "text/plain; charset=utf-8") << one.date;
        EXPECT_FALSE(answer->body.empty()) << one.date;
        EXPECT_EQ(std::count(answer->body.begin(), answer->body.end(), '\n'),
                  answer->body.back() == '\n' ? 1 : 0)
            << one.date << ": more than one line: " << answer->body;
    }
    const httplib::Result missing = get("/api/day");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 400);
}

} // namespace
} // namespace webtest
