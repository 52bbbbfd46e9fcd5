// The tab "Recording": the format saved at each change and given to the
// capture control and the record panel at once, and the estimates of space,
// time and quality for every format.

#include "tests/options/OptionsFixture.h"

#include "logger/Availability.h"
#include "logger/RecordPanel.h"
#include "options/Estimates.h"
#include "options/RecordingTab.h"
#include "remote/triggers/TriggerHandler.h"
#include "tests/support/LocaleScope.h"

#include <sndfile.h>

#include <QComboBox>
#include <QLabel>

namespace {

using RecordingTab = OptionsFixture;
using settings::KeyValues;

struct FormatCase {
    int samples, bits, channels;   // list positions
    std::int32_t bytesPerSecond;
    const char* spaceUsage;        // BPH without its leading blank
    const char* quality;
};

// Every rating of the quality table, and the space usage of the formats the
// design names; each case differs from the one before (a list set to the entry
// it shows changes nothing), the first from the opening's 8000, 8, 1.
const FormatCase kFormats[] = {
    {3, 1, 1, 176400, "635.04 Megabytes per hour", "  Excellent"},
    {0, 0, 0, 8000, "28.80 Megabytes per hour", "  Fair"},
    {0, 1, 0, 16000, "57.60 Megabytes per hour", "  Fair to Good"},
    {0, 0, 1, 16000, "57.60 Megabytes per hour", "  Fair"},
    {1, 0, 0, 11025, "39.69 Megabytes per hour", "  Fair to Good"},
    {1, 1, 0, 22050, "79.38 Megabytes per hour", "  Good"},
    {2, 0, 0, 22050, "79.38 Megabytes per hour", "  Good"},
    {2, 1, 1, 88200, "317.52 Megabytes per hour", "  Very Good"},
    {3, 0, 1, 88200, "317.52 Megabytes per hour", "  Very Good"},
    {3, 1, 0, 88200, "317.52 Megabytes per hour", "  Excellent"},
};

TEST_F(RecordingTab, eachFormatShowsItsSpaceTimeAndQualityAndReachesTheControlAndThePanelAtOnce)
{
    LocaleScope locale("en_US");
    shell::MainWindow& window = start();
    withOptions([&](options::Setup& setup) {
        options::RecordingTab& tab = setup.recording();
        for (const FormatCase& c : kFormats) {
            SCOPED_TRACE(c.spaceUsage);
            tab.Samples->setCurrentIndex(c.samples);
            tab.Bits->setCurrentIndex(c.bits);
            tab.Channels->setCurrentIndex(c.channels);
            EXPECT_EQ(tab.BPH->text().toStdString(), std::string(" ") + c.spaceUsage);
            EXPECT_EQ(tab.Quality->text().toStdString(), c.quality);
            EXPECT_EQ(tab.TA->text(), "  " + logger::FormatTimeAvailableAt(window.state(), c.bytesPerSecond, 0)
                                          + " recording time available");
            EXPECT_EQ(window.state().currentBytesPerSecond, c.bytesPerSecond);

            // Saved, all three keys, and in force for the control and the panel.
            EXPECT_EQ(section("RecordProperties"),
                      (KeyValues{{"Samples", std::to_string(c.samples)}, {"Bits", std::to_string(c.bits)},
                                 {"Channels", std::to_string(c.channels)}}));
            const std::int32_t rate = QStringList({"8000", "11025", "22050", "44100"})[c.samples].toInt();
            EXPECT_EQ(window.captureControl().samplesPerSec(), rate);
            EXPECT_EQ(window.captureControl().bitsPerSample(), c.bits ? 16 : 8);
            EXPECT_EQ(window.captureControl().channels(), c.channels + 1);
            logger::RecordPanel& panel = window.recordPanel();
            EXPECT_EQ(panel.lblSamples->text(), QLocale().toString(rate));
            EXPECT_EQ(panel.lblBits->text(), c.bits ? "16 bits" : "8 bits");
            EXPECT_EQ(panel.lblChannels->text(), c.channels ? "Stereo" : "Mono");
            EXPECT_EQ(panel.lblBytesPerSecond->text(), QLocale().toString(c.bytesPerSecond));
        }
    });
}

TEST_F(RecordingTab, aChangeOfOneListSavesAllThreeKeys)
{
    start();
    withOptions([&](options::Setup& setup) {
        ASSERT_TRUE(section("RecordProperties").empty());
        setup.recording().Channels->setCurrentIndex(1);
        EXPECT_EQ(section("RecordProperties"), (KeyValues{{"Samples", "0"}, {"Bits", "0"}, {"Channels", "1"}}));
        const QString stereo = setup.recording().BPH->text();
        setup.recording().Channels->setCurrentIndex(0);
        EXPECT_EQ(section("RecordProperties"), (KeyValues{{"Samples", "0"}, {"Bits", "0"}, {"Channels", "0"}}));
        EXPECT_EQ(stereo, " 57.60 Megabytes per hour");
        EXPECT_EQ(setup.recording().BPH->text(), " 28.80 Megabytes per hour") << "mono halves the space";
        EXPECT_EQ(setup.recording().Quality->text(), "  Fair") << "channels do not count in the quality";
    });
}

TEST(Estimates, spaceBelowOneMegabyteAnHourShowsNoDigitBeforeThePoint)
{
    LocaleScope locale("en_US");
    struct Case {
        double value;
        const char* text;
    } cases[] = {{0.5, ".50"}, {0.004, ".00"}, {0.999, "1.00"}, {1234.5, "1,234.50"}, {635.04, "635.04"},
                 {-0.5, "-.50"}};
    for (const Case& c : cases)
        EXPECT_EQ(options::formatGroupedDecimals(c.value).toStdString(), c.text) << c.value;
    // 139 bytes a second are half a megabyte an hour (0.5004).
    EXPECT_EQ(options::spaceUsageText(139), " .50 Megabytes per hour");
    EXPECT_EQ(options::qualityCaption(-1), std::nullopt);
    EXPECT_EQ(options::qualityCaption(5), std::nullopt);
}

// A log started by a trigger while the dialog is open: a format chosen then is
// saved and given to the control, which records it from the next log on; the
// panel keeps the running log's format until that log ends.
TEST_F(RecordingTab, aFormatChosenWhileATriggerRecordsTakesEffectFromTheNextLog)
{
    if (!haveSoundServer())
        GTEST_SKIP() << "no private sound server: run the tests through scripts/test.sh";
    LocaleScope locale("en_US");
    store_->saveSetting("Triggers", "Trigger1", "1");
    store_->saveSetting("Triggers", "Trigger2", "2");
    shell::MainWindow& window = start();
    remote::TriggerHandler triggers(window.state().triggerActions, window);
    logger::RecordPanel& panel = window.recordPanel();
    withOptions([&](options::Setup& setup) {
        triggers.onTrigger(1);
        ASSERT_TRUE(window.captureControl().recording());
        setup.recording().Samples->setCurrentIndex(2);
        setup.recording().Channels->setCurrentIndex(1);
        EXPECT_EQ(section("RecordProperties"), (KeyValues{{"Samples", "2"}, {"Bits", "0"}, {"Channels", "1"}}));
        EXPECT_EQ(window.captureControl().samplesPerSec(), 22050);
        EXPECT_EQ(setup.recording().BPH->text(), " 158.76 Megabytes per hour") << "the estimate is the new format's";
        EXPECT_EQ(panel.lblSamples->text(), "8,000");
        EXPECT_EQ(panel.lblChannels->text(), "Mono");
        EXPECT_EQ(window.state().currentBytesPerSecond, 8000);
        runFor(700);
        triggers.onTrigger(2);
        EXPECT_EQ(panel.lblSamples->text(), "22,050");
        EXPECT_EQ(panel.lblChannels->text(), "Stereo");
        triggers.onTrigger(1);
        runFor(700);
        triggers.onTrigger(2);
    });
    const auto names = logNames();
    ASSERT_EQ(names.size(), 2u);
    SF_INFO first{}, second{};
    sf_close(sf_open((logFolder() + "/" + names[0]).c_str(), SFM_READ, &first));
    sf_close(sf_open((logFolder() + "/" + names[1]).c_str(), SFM_READ, &second));
    EXPECT_EQ(first.samplerate, 8000);
    EXPECT_EQ(first.channels, 1);
    EXPECT_EQ(second.samplerate, 22050);
    EXPECT_EQ(second.channels, 2);
}

} // namespace
