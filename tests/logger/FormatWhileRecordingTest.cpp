// A format chosen while a log is recorded (the options dialog runs LoadSettings
// at each change, and a trigger or a command can start a log under it): the
// control records it from its next log on, and until then the panel and the
// running log's size, rollover and available time keep the format the log is
// recorded in.

#include "tests/logger/LoggerFixture.h"

#include "core/SettingsKeys.h"
#include "logger/Availability.h"
#include "logger/DriveInventory.h"
#include "logger/Settings.h"
#include "tests/support/LocaleScope.h"

#include <QLabel>

#include <fstream>

namespace {

using FormatWhileRecording = LoggerFixture;

// Channels, rate and bits of a finished log's "fmt " chunk.
struct FileFormat {
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint16_t bitsPerSample = 0;
    bool operator==(const FileFormat&) const = default;
};

FileFormat formatOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    unsigned char header[36] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    const auto le16 = [&](int at) { return static_cast<std::uint16_t>(header[at] | header[at + 1] << 8); };
    const auto le32 = [&](int at) { return static_cast<std::uint32_t>(le16(at) | le16(at + 2) << 16); };
    return {le16(22), le32(24), le16(34)};
}

void chooseFormat(settings::SettingsStore& store, const char* samples, const char* bits, const char* channels)
{
    store.saveSetting(core::keys::kRecordProperties, core::keys::kSamples, samples);
    store.saveSetting(core::keys::kRecordProperties, core::keys::kBits, bits);
    store.saveSetting(core::keys::kRecordProperties, core::keys::kChannels, channels);
}

TEST_F(FormatWhileRecording, theRunningLogKeepsItsFormatAndTheNextLogIsRecordedInTheNewOne)
{
    LocaleScope locale("en_US");
    attachPanel();
    store_.saveSetting(core::keys::kLimits, core::keys::kMaxTime, "1");
    logger::RefreshDriveSpace(*ctx_);
    logger::LoadSettings(*ctx_);
    recorder_->requestStart();
    ASSERT_TRUE(control_->recording());

    chooseFormat(store_, "3", "1", "1");
    logger::LoadSettings(*ctx_);
    EXPECT_EQ(control_->samplesPerSec(), 44100) << "given to the control at once";
    EXPECT_EQ(control_->channels(), 2);
    EXPECT_EQ(panel_->lblSamples->text(), "8,000") << "the panel keeps the running log's format";
    EXPECT_EQ(panel_->lblBits->text(), "8 bits");
    EXPECT_EQ(panel_->lblChannels->text(), "Mono");
    EXPECT_EQ(panel_->lblBytesPerSecond->text(), "8,000");
    EXPECT_EQ(state_.currentBytesPerSecond, 8000);

    device_.deliver(std::string(8000, 'a'));
    clock_.advance(30'000);
    recorder_->elapsedTick();
    EXPECT_EQ(panel_->lblLogSize->text(), "0.24") << "30 s at 8,000 bytes a second";
    EXPECT_EQ(panel_->lblTimeLeft->text(), logger::FormatTimeAvailableAt(state_, 8000, 240'000));
    EXPECT_EQ(logFiles('C').size(), 1u);

    // The rollover at the minute: the finished log has the format it was
    // recorded in, the next one the new format, and the panel follows it.
    clock_.advance(30'500);
    recorder_->elapsedTick();
    const std::vector<std::string> files = logFiles('C');
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(formatOf(logFolder('C') / files[0]), (FileFormat{1, 8000, 8}));
    EXPECT_EQ(device_.lastFormat().samplesPerSec, 44100u);
    EXPECT_EQ(device_.lastFormat().channels, 2u);
    EXPECT_EQ(device_.lastFormat().bitsPerSample, 16u);
    EXPECT_EQ(panel_->lblSamples->text(), "44,100");
    EXPECT_EQ(panel_->lblBits->text(), "16 bits");
    EXPECT_EQ(panel_->lblChannels->text(), "Stereo");
    EXPECT_EQ(panel_->lblBytesPerSecond->text(), "176,400");
    EXPECT_EQ(state_.currentBytesPerSecond, 176400);
    clock_.advance(10'000);
    recorder_->elapsedTick();
    EXPECT_EQ(panel_->lblLogSize->text(), "1.76") << "10 s at 176,400 bytes a second";

    recorder_->requestStop();
    EXPECT_EQ(formatOf(logFolder('C') / logFiles('C')[1]), (FileFormat{2, 44100, 16}));
}

TEST_F(FormatWhileRecording, aFormatChosenWhileALogRunsShowsWhenTheLogStops)
{
    LocaleScope locale("en_US");
    attachPanel();
    logger::LoadSettings(*ctx_);
    recorder_->requestStart();
    chooseFormat(store_, "2", "0", "0");
    logger::LoadSettings(*ctx_);
    EXPECT_EQ(panel_->lblSamples->text(), "8,000");
    recorder_->requestStop();
    EXPECT_EQ(panel_->lblSamples->text(), "22,050");
    EXPECT_EQ(state_.currentBytesPerSecond, 22050);
    EXPECT_FALSE(state_.formatPending);

    // While nothing records, the panel follows every change at once.
    chooseFormat(store_, "1", "1", "1");
    logger::LoadSettings(*ctx_);
    EXPECT_EQ(panel_->lblSamples->text(), "11,025");
    EXPECT_EQ(panel_->lblChannels->text(), "Stereo");
    EXPECT_EQ(state_.currentBytesPerSecond, 44100);
}

} // namespace
