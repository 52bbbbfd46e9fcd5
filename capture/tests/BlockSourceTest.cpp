// The capture control on a sound server source that hands its audio over in
// blocks of seconds: PulseAudio's sine source renders its audio up to 2 s
// ahead and delivers it 2 s at a time, so the device is quiet for most of two
// seconds between blocks without having failed. The test's own ALSA file
// plugin puts the counter signal in place of the sine (from frame 0 at every
// open of the device), paced by the source's blocks, so the log shows whether
// the device was opened again (the counter starts over) and how much audio
// came with it.

#include "capture/tests/ControlFixture.h"
#include "capture/tests/CounterSignal.h"
#include "capture/tests/OwnAlsaInput.h"
#include "capture/tests/ThreadSanitizerAndPulse.h"
#include "capture/tests/WavReader.h"

#include "platform/debug/DebugOutput.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace automation;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = 44100;
constexpr const char* kSource = "veldoran_blocks";

// What a command prints, or nullopt when it fails.
std::optional<std::string> output(const std::string& command)
{
    FILE* out = ::popen(command.c_str(), "r");
    if (!out)
        return std::nullopt;
    std::string text;
    char chunk[256];
    while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, out))
        text.append(chunk, n);
    return ::pclose(out) == 0 ? std::optional<std::string>(text) : std::nullopt;
}

class BlockSource : public ControlFixture {
protected:
    void SetUp() override
    {
        if (const char* why = capturetests::whyNotThroughTestSoundServer())
            GTEST_SKIP() << why;
        ASSERT_TRUE(dir_.isValid());
        const std::optional<std::string> module = output(std::string("pactl load-module module-sine-source") +
                                                         " source_name=" + kSource + " rate=44100 2>/dev/null");
        if (!module)
            GTEST_SKIP() << "the sound server has no sine source";
        module_ = std::stoi(*module);
        const std::string input = tempPath("counter.raw");
        countersignal::writeCounter(input, 0, 30 * kRate);
        useAlsaDefault(std::string("{ type file slave.pcm { type pulse device ") + kSource +
                       " } file \"/dev/null\" infile \"" + input + "\" format \"raw\" }");
        input_.emplace();
        ControlFixture::SetUp();
        file_ = tempPath("log.wav");
        putRecording(file_, kRate, 16, 2);
    }

    void TearDown() override
    {
        ControlFixture::TearDown();
        input_.reset(); // its kept device goes before its source does
        if (module_ >= 0) {
            const std::string unload = "pactl unload-module " + std::to_string(module_) + " >/dev/null 2>&1";
            [[maybe_unused]] const int status = std::system(unload.c_str());
        }
    }

    int module_ = -1;
    std::optional<OwnAlsaInput> input_;
    std::string file_;
    debug::ScopedCapture debug_;
};

TEST_F(BlockSource, aSourceQuietBetweenBlocksOfTwoSecondsIsRecordedAsOneStreamNeverOpenedAgain)
{
    const auto started = Clock::now();
    ASSERT_EQ(call("RecordStart").value, Variant::i2(-1));
    processEvents(7000);
    ASSERT_EQ(call("RecordStop").value, Variant::i2(-1));
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    processEvents(100);

    const auto wav = readWav(file_);
    ASSERT_TRUE(wav);
    const std::vector<std::uint32_t> values = countersignal::counters(wav->audio);
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.front(), 0u) << "the log begins with the input's first frame";
    const std::size_t restart = countersignal::firstBreak(values);
    EXPECT_EQ(restart, values.size()) << "the counter starts over " << static_cast<double>(restart) / kRate
                                      << " s into the log: the device was opened again";
    EXPECT_EQ(debug_.warnings(), std::vector<std::string>{}) << "no failure said of a source that delivers";
    // The source's first block comes at once, rendered ahead: the log holds up
    // to 2 s more than its time, and never more than that.
    EXPECT_LE(static_cast<double>(values.size()) / kRate, seconds + 2.2);
    EXPECT_GE(static_cast<double>(values.size()) / kRate, seconds - 0.5);
}

} // namespace
