// Reading the settings into the shared state and the capture control, at a
// start and again while a log runs (ReloadSettings, which SIGHUP runs).

#include "core/SettingsKeys.h"
#include "logger/DriveInventory.h"
#include "logger/SettingRules.h"
#include "logger/Settings.h"
#include "platform/debug/DebugOutput.h"
#include "platform/settings/IniSettingsStore.h"
#include "tests/logger/LoggerFixture.h"

#include <fstream>
#include <map>

namespace {

using LoadSettings = LoggerFixture;
using namespace logger;

// The settings hold positions in a list as text, so the first three members are what is stored and
// the last three what must come of them: "3", "1", "1" stands for 44100 Hz, 16 bits, 2 channels.
struct FormatCase {
    const char* samples;
    const char* bits;
    const char* channels;
    std::int32_t rate;
    std::int16_t bitsPerSample;
    std::int16_t channelCount;
};

// With nothing stored, each setting falls back on its own default, and loading must not write
// those defaults back to the store.
TEST_F(LoadSettings, anEmptyStoreGivesTheDefaults)
{
    // The three limits have defaults other than 0, so zeroing them first shows that the values
    // checked below were put there by the load and were not in the state already.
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

// Each of the three keys is judged on its own: a refused one gives position 0 (8000 Hz, 8 bits,
// mono) and leaves the other two as stored. The case "99999999999", "1", "1" thus still expects 16
// bits and 2 channels.
TEST_F(LoadSettings, theFormatPositionsSelectRateBitsAndChannels)
{
    // Spaces around a position are accepted, as in " 2 ", but letters after it are not: "3x"
    // counts as position 0 and not as 3.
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
    // The store is not cleared between cases. Each pass writes all three keys, so nothing of the
    // case before can show through.
    for (const FormatCase& c : cases) {
        store_.saveSetting(core::keys::kRecordProperties, core::keys::kSamples, c.samples);
        store_.saveSetting(core::keys::kRecordProperties, core::keys::kBits, c.bits);
        store_.saveSetting(core::keys::kRecordProperties, core::keys::kChannels, c.channels);
        logger::LoadSettings(*ctx_);
        EXPECT_EQ(control_->samplesPerSec(), c.rate) << c.samples;
        EXPECT_EQ(control_->bitsPerSample(), c.bitsPerSample) << c.bits;
        EXPECT_EQ(control_->channels(), c.channelCount) << c.channels;
        // The byte rate must follow the format just loaded. For 44100/16/2 it is 44100 * 16 / 8 *
        // 2 = 176400; multiplying by the bits before dividing by 8 keeps the division exact.
        EXPECT_EQ(state_.currentBytesPerSecond, c.rate * c.bitsPerSample / 8 * c.channelCount);
    }
}

// A limit is taken as read when it leads to one of its meanings (the dialog's
// range, or above it where the setting has no top); anything else counts as
// missing and gives the default.
TEST_F(LoadSettings, limitsAreTakenAsReadAndGarbageCountsAsMissing)
{
    // A unit after the number is ignored ("  40 MB" gives 40), and values past the dialog's range
    // are kept (250, 90). Below the least value, or too large for 16 bits, the default comes back:
    // "5" and "99999999" both give a reserve of 10. AutoDelete takes 0 and 1 alone; "2" gives 1.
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
    // One key changes per pass while the other two keep what earlier passes stored, so only the
    // member that belongs to the key under test is compared.
    for (const Case& c : cases) {
        store_.saveSetting(core::keys::kLimits, c.key, c.stored);
        logger::LoadSettings(*ctx_);
        // The key picks the member to check. Wrapping it in std::string compares the text of the
        // keys; two plain character pointers would be compared by address.
        const std::int16_t read = std::string(c.key) == core::keys::kReserve   ? state_.reserve
                                  : std::string(c.key) == core::keys::kMaxTime ? state_.maxTime
                                                                               : state_.autoDelete;
        EXPECT_EQ(read, c.expected) << c.key << " \"" << c.stored << '"';
    }
}

// Text that is no number and negative codes become 0, as does a trigger with no key, while a
// number above the known codes is kept as read: "9" arrives in the state as 9.
TEST_F(LoadSettings, triggersAreReadInTheOrderTheStoreListsThem)
{
    store_.saveSetting(core::keys::kTriggers, "Trigger1", "2");
    store_.saveSetting(core::keys::kTriggers, "Trigger2", "-1");
    logger::LoadSettings(*ctx_);
    EXPECT_EQ(state_.triggerActions, (std::array<std::int16_t, 4>{2, 0, 0, 0}));

    // Trigger1 and Trigger2 are still in the store, so the second load must give all four places
    // again: 2 and 0 from before, then 9, and 0 for "x".
    store_.saveSetting(core::keys::kTriggers, "Trigger3", "9");
    store_.saveSetting(core::keys::kTriggers, "Trigger4", "x");
    logger::LoadSettings(*ctx_);
    EXPECT_EQ(state_.triggerActions, (std::array<std::int16_t, 4>{2, 0, 9, 0}));
}

// A hand-edited file as the program reads it at a start: the real store over
// a file in the test's private folder, the refusals said as the window's Load
// says them, before the drive list and the settings are put in force.
std::vector<std::string> startLines(logger::LoggerContext& base, const std::string& folder,
                                    const std::string& bytes)
{
    // The stream is a temporary, closed at the end of the statement, so the bytes are on file
    // before the store opens it. Truncating drops the file of the call before, and binary mode
    // keeps the line ends as given.
    const std::string path = folder + "/Veldoran.ini";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    settings::IniSettingsStore store(path);
    // Only the store is new. State and control are those of the fixture, so a test can call this
    // function and then check what was put in force through state_ and control_.
    logger::LoggerContext ctx{base.state, store, base.drives, base.clock, base.control, nullptr, nullptr, {}};
    // Capturing starts before the refusals are reported and covers both loads as well, so a value
    // refused twice would show up as a second line.
    debug::ScopedCapture lines;
    logger::reportRefusedSettings(ctx, "LoadSettings");
    logger::LoadGoodDrives(ctx);
    logger::LoadSettings(ctx);
    return lines.warnings();
}

// Comparing with a list of exactly one line catches a missing line, a wrong one and an extra one
// alike. Each file holds only the section it is about, which also shows that absent sections and
// keys are not reported.
TEST_F(LoadSettings, eachHandEditedValueTheStartRefusesGetsOneLineSayingWhatIsUsed)
{
    // The case with an empty first drive expects the machine's first drive, C:, to be named, so
    // the machine's drives are listed before any file is read.
    logger::EnumerateDrives(*ctx_);
    struct Case {
        const char* what;
        const char* file;
        const char* line; // after "LoadSettings: "
    };
    // What is used depends on the key and on the kind of mistake, so the cases can't be derived
    // from one another. Click=yes gives off but Click=5 gives on; Option=both gives record but an
    // empty Option gives both. In the last case the file holds a backslash and an n, read as a
    // line break, which the message writes as \x0A to stay on one line.
    const Case cases[] = {
        {"a sample rate for its list position", "[RecordProperties]\nSamples=44100\n",
         "[RecordProperties] Samples=44100 is not one of 0, 1, 2, 3 (8000, 11025, 22050, 44100): 8000 used"},
        {"a list position past the list", "[RecordProperties]\nSamples=4\n",
         "[RecordProperties] Samples=4 is not one of 0, 1, 2, 3 (8000, 11025, 22050, 44100): 8000 used"},
        {"a value left empty", "[RecordProperties]\nSamples=\n",
         "[RecordProperties] Samples= is not one of 0, 1, 2, 3 (8000, 11025, 22050, 44100): 8000 used"},
        {"bits for their list position", "[RecordProperties]\nBits=16\n",
         "[RecordProperties] Bits=16 is not one of 0, 1 (8 bits, 16 bits): 8 bits used"},
        {"channels for their list position", "[RecordProperties]\nChannels=2\n",
         "[RecordProperties] Channels=2 is not one of 0, 1 (mono, stereo): mono used"},
        {"a number with words after it as a list position", "[RecordProperties]\nChannels=1 channel\n",
         "[RecordProperties] Channels=1 channel is not one of 0, 1 (mono, stereo): mono used"},
        {"no minutes at all", "[Limits]\nMaxTime=0\n",
         "[Limits] MaxTime=0 is not a whole number of minutes from 1 to 32767: 60 used"},
        {"more minutes than a number holds", "[Limits]\nMaxTime=99999\n",
         "[Limits] MaxTime=99999 is not a whole number of minutes from 1 to 32767: 60 used"},
        {"a reserve below the least", "[Limits]\nReserve=5\n",
         "[Limits] Reserve=5 is not a whole number of megabytes from 10 to 32767: 10 used"},
        {"a word for a switch", "[Limits]\nAutoDelete=yes\n",
         "[Limits] AutoDelete=yes is not one of 0, 1 (off, on): on used"},
        {"a word for the ticks", "[Audio]\nClick=yes\n", "[Audio] Click=yes is not one of 0, 1 (off, on): off used"},
        {"a number past on for the ticks", "[Audio]\nClick=5\n",
         "[Audio] Click=5 is not one of 0, 1 (off, on): on used"},
        {"a display option past the three", "[Display]\nOption=7\n",
         "[Display] Option=7 is not one of 0, 1, 2 (record, playback, both): 7, which arranges nothing, used"},
        {"a word for the display option", "[Display]\nOption=both\n",
         "[Display] Option=both is not one of 0, 1, 2 (record, playback, both): record used"},
        {"a display option left empty", "[Display]\nOption=\n",
         "[Display] Option= is not one of 0, 1, 2 (record, playback, both): both used"},
        {"a trigger code no action has", "[Triggers]\nTrigger1=9\n",
         "[Triggers] Trigger1=9 is not one of 0, 1, 2, 3, 4 (inactive, start record, stop record, start play, stop "
         "play): inactive used"},
        {"a negative trigger code", "[Triggers]\nTrigger1=1\nTrigger2=-1\n",
         "[Triggers] Trigger2=-1 is not one of 0, 1, 2, 3, 4 (inactive, start record, stop record, start play, stop "
         "play): inactive used"},
        {"a fifth trigger", "[Triggers]\nTrigger1=0\nTrigger2=0\nTrigger3=0\nTrigger4=0\nTrigger5=1\n",
         "[Triggers] Trigger5=1 is not read: the section's first four keys are triggers 1 to 4"},
        {"a first drive left empty", "[GoodDrives]\nDrive0=\nDrive1=D:\n",
         "[GoodDrives] Drive0= is not a drive such as C:: the machine's first drive, C:, used in place of the whole "
         "list"},
        {"a folder for a drive", "[GoodDrives]\nDrive0=C:\nDrive1=/srv/logs\n",
         "[GoodDrives] Drive1=/srv/logs is not a drive such as C:: kept in the list, never recorded on"},
        {"a key in another case", "[Limits]\nmaxtime=30\n",
         "[Limits] maxtime=30 is not read: the section's keys are MaxTime, Reserve, AutoDelete"},
        {"a line break in a value", "[Limits]\nMaxTime=\\n\n",
         "[Limits] MaxTime=\\x0A is not a whole number of minutes from 1 to 32767: 60 used"},
    };
    const std::string folder = dir_.filePath("settings").toStdString();
    std::filesystem::create_directories(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(startLines(*ctx_, folder, c.file),
                  std::vector<std::string>{std::string("LoadSettings: ") + c.line + "\n"});
    }
}

// Not every accepted value is in its plainest form: the reserve has a leading space and a unit,
// and the second drive is in lower case with backslashes after it. None of these may cause a line.
TEST_F(LoadSettings, aGoodFileAndAFirstStartGiveNoLine)
{
    logger::EnumerateDrives(*ctx_);
    const std::string folder = dir_.filePath("settings").toStdString();
    std::filesystem::create_directories(folder);
    const std::string good = "[RecordProperties]\nSamples=3\nBits=1\nChannels=0\n"
                             "[Limits]\nMaxTime=90\nReserve= 40 MB\nAutoDelete=0\n"
                             "[Audio]\nClick=1\n[Display]\nOption=2\n"
                             "[Triggers]\nTrigger1=1\nTrigger2=2\nTrigger3=3\nTrigger4=4\n"
                             "[GoodDrives]\nDrive0=C:\nDrive1=d:\\\\\n";
    EXPECT_EQ(startLines(*ctx_, folder, good), std::vector<std::string>{});
    // Silence alone would also fit a file that was never read, so two values that differ from
    // their defaults are checked: position 3 is 44100 Hz, not 8000, and MaxTime is 90, not 60.
    EXPECT_EQ(control_->samplesPerSec(), 44100);
    EXPECT_EQ(state_.maxTime, 90);
    EXPECT_EQ(startLines(*ctx_, folder, ""), std::vector<std::string>{}) << "a first start";
}

using ReloadSettings = LoggerFixture;

// Makes the five sections hold exactly the given values, keyed "section/key"; other sections stay
// as they are. The map is walked in alphabetical order, so a section's keys are written in that
// order however a case lists them, for example Channels before Samples.
void storeAll(settings::SettingsStore& store, const std::map<std::string, std::string>& values)
{
    for (const char* section : {core::keys::kRecordProperties, core::keys::kLimits, core::keys::kAudio,
                                core::keys::kTriggers, core::keys::kGoodDrives})
        store.deleteSection(section);
    for (const auto& [place, value] : values) {
        // The first slash parts section from key: in "Limits/MaxTime" it is at 6, giving "Limits"
        // and, from 7 on, "MaxTime". Each place needs a slash; without one the whole text would
        // serve as both.
        const std::size_t slash = place.find('/');
        store.saveSetting(place.substr(0, slash), place.substr(slash + 1), value);
    }
}

// A reload only changes the limit that later ticks compare with. The log in progress keeps its
// file until a tick finds it too long, even when it is already past the new limit at the reload.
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
    // In the first case the log is 90 s long, under its 2 minutes, when the limit drops to 1
    // minute. The tick at 91 s rolls over; the new log is 59 s old at the next tick and stays,
    // then 61 s old and rolls over. In the second case the ticks come at 61 s and 121 s, against a
    // new limit of 120 s.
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
        // A tick under the old limit must not roll over, so a case's runMs has to be shorter than
        // its first MaxTime. Otherwise the name would change before the reload is even tried.
        recorder_->elapsedTick();
        ASSERT_EQ(control_->fileName(), log);

        store_.saveSetting(core::keys::kLimits, core::keys::kMaxTime, c.after);
        logger::ReloadSettings(*ctx_);
        // Events are processed before the checks, so that a stop or a new start reaching the
        // recorder through them would be noticed too.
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
            // Each tick is compared with the log current after the tick before, not with the first
            // log. Without this, every tick after the first rollover would look like a new log.
            log = control_->fileName();
        }
        // The recording must have ended before the next case loads its settings and starts a log
        // of its own; the assertion stops the test if it has not.
        recorder_->requestStop();
        processEvents(50);
        ASSERT_FALSE(control_->recording());
    }
}

// Refusals come first, section by section, and the summary comes last with the values in use
// instead of the stored text: Samples=3 is shown as 44100 and a missing Channels as 1.
TEST_F(ReloadSettings, saysEachRefusedValueThenInOneLineWhatIsInForce)
{
    logger::EnumerateDrives(*ctx_);
    struct Case {
        const char* what;
        std::map<std::string, std::string> stored;
        bool recording;
        std::vector<std::string> lines;
    };
    // Reserve " 40 MB" in the second case is accepted, so it has no line of its own and appears as
    // 40 in the summary. With an empty store the reload is refused as a whole: one line, and no
    // defaults put in force.
    const Case cases[] = {
        {"values in range, while a log runs",
         {{"GoodDrives/Drive0", "C:"}, {"GoodDrives/Drive1", "D:"}, {"Limits/MaxTime", "2"}, {"Limits/Reserve", "20"},
          {"Limits/AutoDelete", "0"}, {"RecordProperties/Samples", "3"}, {"RecordProperties/Bits", "1"},
          {"Triggers/Trigger1", "2"}, {"Audio/Click", "1"}},
         true,
         {"ReloadSettings: the settings were re-read: Samples=44100 Bits=16 Channels=1 MaxTime=2 Reserve=20 "
          "AutoDelete=0 Click=1 Triggers=2,0,0,0 Drives=C:,D:; the running log goes on in its own format, the next "
          "one is recorded in this\n"}},
        {"values out of range",
         {{"GoodDrives/Drive0", "C:"}, {"Limits/MaxTime", "0"}, {"Limits/Reserve", " 40 MB"},
          {"Limits/AutoDelete", "2"}, {"RecordProperties/Samples", "7"}, {"RecordProperties/Channels", "two"},
          {"Triggers/Trigger1", "-1"}},
         false,
         {"ReloadSettings: [RecordProperties] Channels=two is not one of 0, 1 (mono, stereo): mono used\n",
          "ReloadSettings: [RecordProperties] Samples=7 is not one of 0, 1, 2, 3 (8000, 11025, 22050, 44100): 8000 "
          "used\n",
          "ReloadSettings: [Limits] AutoDelete=2 is not one of 0, 1 (off, on): on used\n",
          "ReloadSettings: [Limits] MaxTime=0 is not a whole number of minutes from 1 to 32767: 60 used\n",
          "ReloadSettings: [Triggers] Trigger1=-1 is not one of 0, 1, 2, 3, 4 (inactive, start record, stop "
          "record, start play, stop play): inactive used\n",
          "ReloadSettings: the settings were re-read: Samples=8000 Bits=8 Channels=1 MaxTime=60 Reserve=40 "
          "AutoDelete=1 Click=0 Triggers=0,0,0,0 Drives=C:\n"}},
        {"no settings at all", {}, false,
         {"ReloadSettings: the settings were not re-read: the store holds no settings (no file, or one that cannot "
          "be read as settings, left as it is); the settings in force are kept\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same settings in force, the defaults and drive C:, whatever
        // the case before has loaded.
        storeAll(store_, {{"GoodDrives/Drive0", "C:"}});
        logger::LoadSettings(*ctx_);
        if (c.recording) {
            // The log starts under the default format, 8000 Hz and 8 bits, before the new values
            // are stored, so the reload to 44100 Hz and 16 bits finds a log running in another
            // format. The clock moves on first, so that the log gets a time of its own.
            clock_.advance(2'000);
            recorder_->requestStart();
            ASSERT_TRUE(control_->recording());
        }
        storeAll(store_, c.stored);
        // Capturing begins only here, so lines from the first load or from starting the log can't
        // mix with those of the reload.
        debug::ScopedCapture lines;
        logger::ReloadSettings(*ctx_);
        EXPECT_EQ(lines.warnings(), c.lines);
        // Counting all the captured lines as well makes the test fail if the reload says anything
        // beyond the expected warnings.
        EXPECT_EQ(lines.lines().size(), c.lines.size());
        if (c.recording) {
            EXPECT_TRUE(control_->recording());
            recorder_->requestStop();
            processEvents(50);
        }
    }
}

} // namespace
