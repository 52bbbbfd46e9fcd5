// Reading the settings into the shared state and the capture control.

#include "core/SettingsKeys.h"
#include "logger/Settings.h"
#include "tests/logger/LoggerFixture.h"

namespace {

using LoadSettings = LoggerFixture;
using namespace logger;

// The first three members are the texts put into the store, the last three the numbers the control
// must show after loading.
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
    // Set to 0, which is none of their defaults, so the checks below pass only if loading really
    // writes these three fields.
    state_.reserve = state_.maxTime = state_.autoDelete = 0;
    logger::LoadSettings(*ctx_);
    EXPECT_EQ(control_->samplesPerSec(), 8000);
    EXPECT_EQ(control_->bitsPerSample(), 8);
    EXPECT_EQ(control_->channels(), 1);
    // 8000 samples * 8 bits / 8 * 1 channel.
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
    // The stored text is a position in a list, not the value itself: rates run 8000, 11025, 22050,
    // 44100 for 0 to 3, bits 8 and 16, channels 1 and 2. Blanks around the number are accepted,
    // but "3x" is not read as 3. A position that is out of range or unreadable selects the first
    // entry for that setting alone: the last case falls back to 8000 Hz yet keeps 16 bits and
    // stereo.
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
    // The store is shared by the cases, so each one writes all three keys and inherits nothing
    // from the case before.
    for (const FormatCase& c : cases) {
        store_.saveSetting(core::keys::kRecordProperties, core::keys::kSamples, c.samples);
        store_.saveSetting(core::keys::kRecordProperties, core::keys::kBits, c.bits);
        store_.saveSetting(core::keys::kRecordProperties, core::keys::kChannels, c.channels);
        logger::LoadSettings(*ctx_);
        EXPECT_EQ(control_->samplesPerSec(), c.rate) << c.samples;
        EXPECT_EQ(control_->bitsPerSample(), c.bitsPerSample) << c.bits;
        EXPECT_EQ(control_->channels(), c.channelCount) << c.channels;
        // The byte rate must follow the format actually chosen, also after a fallback: the first
        // case gives 44100 * 16 / 8 * 2 = 176400.
        EXPECT_EQ(state_.currentBytesPerSecond, c.rate * c.bitsPerSample / 8 * c.channelCount);
    }
}

// A limit is taken as read when it leads to one of its meanings (the dialog's
// range, or above it where the setting has no top); anything else counts as
// missing and gives the default.
TEST_F(LoadSettings, limitsAreTakenAsReadAndGarbageCountsAsMissing)
{
    // Unlike the format positions, a limit may be followed by text, so "  40 MB" reads as 40. A
    // value below the range gives the default rather than the nearest limit: a reserve of 5
    // becomes 10 and a time of 0.4 becomes 60. Above the dialog's range 250 stands, but 99999999,
    // too large for the 16-bit field, gives 10.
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
        // Only this row's key is replaced; the other limits keep what earlier rows stored, which
        // is why just the field of this key is checked.
        store_.saveSetting(core::keys::kLimits, c.key, c.stored);
        logger::LoadSettings(*ctx_);
        // The keys are compared as strings because == on two char pointers would compare
        // addresses. A key that is neither of the first two is taken to be kAutoDelete.
        const std::int16_t read = std::string(c.key) == core::keys::kReserve   ? state_.reserve
                                  : std::string(c.key) == core::keys::kMaxTime ? state_.maxTime
                                                                               : state_.autoDelete;
        EXPECT_EQ(read, c.expected) << c.key << " \"" << c.stored << '"';
    }
}

TEST_F(LoadSettings, triggersAreReadInTheOrderTheStoreListsThem)
{
    // Only two of the four triggers are stored: the negative action reads as 0, and so do the two
    // slots without an entry.
    store_.saveSetting(core::keys::kTriggers, "Trigger1", "2");
    store_.saveSetting(core::keys::kTriggers, "Trigger2", "-1");
    logger::LoadSettings(*ctx_);
    EXPECT_EQ(state_.triggerActions, (std::array<std::int16_t, 4>{2, 0, 0, 0}));

    // The first two triggers stay in the store, so the second load must give all four slots again.
    // 9 is taken as it stands, while "x" is no number and gives 0 without disturbing its
    // neighbours.
    store_.saveSetting(core::keys::kTriggers, "Trigger3", "9");
    store_.saveSetting(core::keys::kTriggers, "Trigger4", "x");
    logger::LoadSettings(*ctx_);
    EXPECT_EQ(state_.triggerActions, (std::array<std::int16_t, 4>{2, 0, 9, 0}));
}

} // namespace
