// Reading the settings into the shared state and the capture control, at a
// start and again while a log runs (ReloadSettings, which SIGHUP runs).

#include "core/SettingsKeys.h"
#include "logger/DriveInventory.h"
#include "logger/Settings.h"
#include "platform/debug/DebugOutput.h"
#include "tests/logger/LoggerFixture.h"

#include <map>

namespace {

using LoadSettings = LoggerFixture;
using namespace logger;

struct FormatCase {
    const char* samples;
    const char* bits;
    const char* channels;
    std::int32_t rate;
    std::int16_t bitsPerSample;
    std::int16_t channelCount;
};

TEST_F(LoadSettings, anEmptyStoreGivesTheDefaults)
{
    state_.reserve = state_.maxTime = state_.autoDelete = 0;
    logger::LoadSettings(*ctx_);
    EXPECT_EQ(control_->samplesPerSec(), 8000);
    EXPECT_EQ(control_->bitsPerSample(), 8);
    EXPECT_EQ(control_->channels(), 1);
    EXPECT_EQ(state_.currentBytesPerSecond, 8000);
    EXPECT_EQ(state_.reserve, 10);
    EXPECT_EQ(state_.maxTime, 60);
    EXPECT_EQ(state_.autoDelete, 1);
    EXPECT_EQ(state_.audioClick, 0);
    EXPECT_EQ(state_.triggerActions, (std::array<std::int16_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(store_.writes(), 0); // never writes
}

TEST_F(LoadSettings, theFormatPositionsSelectRateBitsAndChannels)
{
    const FormatCase cases[] = {
        {"3", "1", "1", 44100, 16, 2},
        {"0", "0", "0", 8000, 8, 1},
        {"1", "0", "0", 11025, 8, 1},
        {" 2 ", "1", "0", 22050, 16, 1},
        {"7", "2", "5", 8000, 8, 1},
        {"3x", "one", "", 8000, 8, 1},
        {"-1", "-1", "-1", 8000, 8, 1},
        {"99999999999", "1", "1", 8000, 16, 2},
    };
    for (const FormatCase& c : cases) {
        store_.saveSetting(core::keys::kRecordProperties, core::keys::kSamples, c.samples);
        store_.saveSetting(core::keys::kRecordProperties, core::keys::kBits, c.bits);
        store_.saveSetting(core::keys::kRecordProperties, core::keys::kChannels, c.channels);
        logger::LoadSettings(*ctx_);
        EXPECT_EQ(control_->samplesPerSec(), c.rate) << c.samples;
        EXPECT_EQ(control_->bitsPerSample(), c.bitsPerSample) << c.bits;
        EXPECT_EQ(control_->channels(), c.channelCount) << c.channels;
        EXPECT_EQ(state_.currentBytesPerSecond, c.rate * c.bitsPerSample / 8 * c.channelCount);
    }
}

// A limit is taken as read when it leads to one of its meanings (the dialog's
// range, or above it where the setting has no top); anything else counts as
// missing and gives the default.
TEST_F(LoadSettings, limitsAreTakenAsReadAndGarbageCountsAsMissing)
{
    struct Case {
        const char* key;
        const char* stored;
        std::int16_t expected;
    } cases[] = {
        {core::keys::kReserve, "25", 25},       {core::keys::kReserve, "", 10},
        {core::keys::kReserve, "  40 MB", 40},  {core::keys::kReserve, "abc", 10},
        {core::keys::kReserve, "-20", 10},      {core::keys::kReserve, "5", 10},
        {core::keys::kReserve, "2.5", 10},      {core::keys::kReserve, "99999999", 10},
        {core::keys::kReserve, "10", 10},       {core::keys::kReserve, "100", 100},
        {core::keys::kReserve, "250", 250},     {core::keys::kReserve, "10.5", 10},
        {core::keys::kMaxTime, "30", 30},       {core::keys::kMaxTime, "1", 1},
        {core::keys::kMaxTime, "60", 60},       {core::keys::kMaxTime, "90", 90},
        {core::keys::kMaxTime, "abc", 60},      {core::keys::kMaxTime, "0", 60},
        {core::keys::kMaxTime, "-5", 60},       {core::keys::kMaxTime, "0.4", 60},
        {core::keys::kMaxTime, "", 60},         {core::keys::kMaxTime, " 12 min", 12},
        {core::keys::kAutoDelete, "0", 0},      {core::keys::kAutoDelete, "1", 1},
        {core::keys::kAutoDelete, "abc", 1},    {core::keys::kAutoDelete, "", 1},
        {core::keys::kAutoDelete, "-1", 1},     {core::keys::kAutoDelete, "2", 1},
    };
    for (const Case& c : cases) {
        store_.saveSetting(core::keys::kLimits, c.key, c.stored);
        logger::LoadSettings(*ctx_);
        const std::int16_t read = std::string(c.key) == core::keys::kReserve   ? state_.reserve
                                  : std::string(c.key) == core::keys::kMaxTime ? state_.maxTime
                                                                               : state_.autoDelete;
        EXPECT_EQ(read, c.expected) << c.key << " \"" << c.stored << '"';
    }
}

TEST_F(LoadSettings, triggersAreReadInTheOrderTheStoreListsThem)
{
    store_.saveSetting(core::keys::kTriggers, "Trigger1", "2");
    store_.saveSetting(core::keys::kTriggers, "Trigger2", "-1");
    logger::LoadSettings(*ctx_);
    EXPECT_EQ(state_.triggerActions, (std::array<std::int16_t, 4>{2, 0, 0, 0}));

    store_.saveSetting(core::keys::kTriggers, "Trigger3", "9");
    store_.saveSetting(core::keys::kTriggers, "Trigger4", "x");
    logger::LoadSettings(*ctx_);
    EXPECT_EQ(state_.triggerActions, (std::array<std::int16_t, 4>{2, 0, 9, 0}));
}

using ReloadSettings = LoggerFixture;

void storeAll(settings::SettingsStore& store, const std::map<std::string, std::string>& values)
{
    for (const char* section : {core::keys::kRecordProperties, core::keys::kLimits, core::keys::kAudio,
                                core::keys::kTriggers, core::keys::kGoodDrives})
        store.deleteSection(section);
    for (const auto& [place, value] : values) {
        const std::size_t slash = place.find('/');
        store.saveSetting(place.substr(0, slash), place.substr(slash + 1), value);
    }
}

TEST_F(ReloadSettings, neverCutsTheRunningLogAndTheNextLogHasTheNewMaxTime)
{
    struct Tick {
        int afterMs;     // since the tick before (the first: since the reload)
        bool newLog;     // the tick has rolled over to another log
    };
    struct Case {
        const char* what;
        const char* before; // MaxTime when the log starts
        int runMs;          // the log's length at the reload
        const char* after;  // MaxTime re-read
        std::vector<Tick> ticks;
    };
    const Case cases[] = {
        {"a MaxTime the log has passed rolls it over at its next tick, the next log at the new length", "2", 90'000,
         "1", {{1'000, true}, {59'000, false}, {2'000, true}}},
        {"a longer MaxTime lets the log run on", "1", 30'000, "2", {{31'000, false}, {60'000, true}}},
        {"the same MaxTime changes nothing", "1", 30'000, "1", {{31'000, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        storeAll(store_, {{"GoodDrives/Drive0", "C:"}, {"Limits/MaxTime", c.before}});
        logger::LoadSettings(*ctx_);
        clock_.advance(2'000); // a log's name is never the second of the last one's end
        recorder_->requestStart();
        ASSERT_TRUE(control_->recording());
        std::string log = control_->fileName();
        clock_.advance(c.runMs);
        recorder_->elapsedTick();
        ASSERT_EQ(control_->fileName(), log);

        store_.saveSetting(core::keys::kLimits, core::keys::kMaxTime, c.after);
        logger::ReloadSettings(*ctx_);
        processEvents(50);
        EXPECT_TRUE(control_->recording());
        EXPECT_EQ(control_->fileName(), log) << "cut by the reload";
        EXPECT_EQ(state_.maxTime, std::stoi(c.after));
        for (const Tick& tick : c.ticks) {
            clock_.advance(tick.afterMs);
            recorder_->elapsedTick();
            processEvents(50);
            ASSERT_TRUE(control_->recording());
            EXPECT_EQ(control_->fileName() != log, tick.newLog) << tick.afterMs << " ms later";
            log = control_->fileName();
        }
        recorder_->requestStop();
        processEvents(50);
        ASSERT_FALSE(control_->recording());
    }
}

TEST_F(ReloadSettings, saysInOneLineWhatIsInForceAndWhichValuesWereNotTaken)
{
    logger::EnumerateDrives(*ctx_);
    struct Case {
        const char* what;
        std::map<std::string, std::string> stored;
        bool recording;
        const char* line;
    };
    const Case cases[] = {
        {"values in range, while a log runs",
         {{"GoodDrives/Drive0", "C:"}, {"GoodDrives/Drive1", "D:"}, {"Limits/MaxTime", "2"}, {"Limits/Reserve", "20"},
          {"Limits/AutoDelete", "0"}, {"RecordProperties/Samples", "3"}, {"RecordProperties/Bits", "1"},
          {"Triggers/Trigger1", "2"}, {"Audio/Click", "1"}},
         true,
         "ReloadSettings: the settings were re-read: Samples=44100 Bits=16 Channels=1 MaxTime=2 Reserve=20 "
         "AutoDelete=0 Click=1 Triggers=2,0,0,0 Drives=C:,D:; the running log goes on in its own format, the next "
         "one is recorded in this\n"},
        {"values out of range",
         {{"GoodDrives/Drive0", "C:"}, {"Limits/MaxTime", "0"}, {"Limits/Reserve", " 40 MB"},
          {"Limits/AutoDelete", "2"}, {"RecordProperties/Samples", "7"}, {"RecordProperties/Channels", "two"},
          {"Triggers/Trigger1", "-1"}},
         false,
         "ReloadSettings: the settings were re-read: Samples=8000 Bits=8 Channels=1 MaxTime=60 Reserve=40 "
         "AutoDelete=1 Click=0 Triggers=0,0,0,0 Drives=C:; not taken, their defaults in force: "
         "RecordProperties/Samples=\"7\" RecordProperties/Channels=\"two\" Limits/MaxTime=\"0\" "
         "Limits/AutoDelete=\"2\" Triggers/Trigger1=\"-1\"\n"},
        {"no settings at all", {}, false,
         "ReloadSettings: the settings were not re-read: the store holds no settings (no file, or one that cannot "
         "be read as settings, left as it is); the settings in force are kept\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        storeAll(store_, {{"GoodDrives/Drive0", "C:"}});
        logger::LoadSettings(*ctx_);
        if (c.recording) {
            clock_.advance(2'000);
            recorder_->requestStart();
            ASSERT_TRUE(control_->recording());
        }
        storeAll(store_, c.stored);
        debug::ScopedCapture lines;
        logger::ReloadSettings(*ctx_);
        EXPECT_EQ(lines.warnings(), std::vector<std::string>{c.line});
        EXPECT_EQ(lines.lines().size(), 1u);
        if (c.recording) {
            EXPECT_TRUE(control_->recording());
            recorder_->requestStop();
            processEvents(50);
        }
    }
}

} // namespace
