// Reading the settings into the shared state and the capture control.

#include "core/SettingsKeys.h"
#include "logger/Settings.h"
#include "tests/logger/LoggerFixture.h"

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

TEST_F(LoadSettings, limitsAreTakenAsReadAndGarbageCountsAsMissing)
{
    struct Case {
        const char* reserve;
        std::int16_t expected;
    } cases[] = {{"25", 25}, {"", 10}, {"  40 MB", 40}, {"abc", 0}, {"5", 5}, {"99999999", 10}, {"2.5", 2}};
    for (const Case& c : cases) {
        store_.saveSetting(core::keys::kLimits, core::keys::kReserve, c.reserve);
        logger::LoadSettings(*ctx_);
        EXPECT_EQ(state_.reserve, c.expected) << '"' << c.reserve << '"';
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

} // namespace
