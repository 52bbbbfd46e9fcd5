// The input's level as the status reports it: the loudest sample of the last
// second in dBFS and the seconds since the input last rose above -60 dBFS, for
// buffers of each format the capture control records.

#include "logger/InputLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using logger::InputLevel;

// Members stand in the order of setFormat's arguments, so the brace lists below read as rate,
// bits, channels. A frame takes channels * bits / 8 bytes: 4 for 44100/16/2, 1 for 8000/8/1.
struct Format {
    std::uint32_t rate;
    std::uint16_t bits;
    std::uint16_t channels;
};

// `seconds` of audio whose every sample (as a fraction of full scale, -1 to
// just below 1) is `sample(frame, channel)`, in the format's bytes: 8 bits
// offset binary (128 is 0), 16 bits signed little endian.
std::vector<std::uint8_t> audio(const Format& f, double seconds, const std::function<double(std::size_t, int)>& sample)
{
    std::vector<std::uint8_t> bytes;
    // Rounded rather than truncated, so a product a hair below a whole number loses no frame: the
    // click of 1.0 / 8000 s at 8000 Hz has to come out as exactly one frame.
    const auto frames = static_cast<std::size_t>(std::llround(seconds * f.rate));
    for (std::size_t n = 0; n < frames; ++n) {
        for (int c = 0; c < f.channels; ++c) {
            const double x = sample(n, c);
            if (f.bits == 8) {
                // Adding 128 moves zero to the middle of the byte: -1 gives 0 and 0.1 gives 13 +
                // 128 = 141. Full scale, 1.0, would give 256 and wrap to 0, so the clamp holds it
                // at 255.
                bytes.push_back(static_cast<std::uint8_t>(std::clamp<long>(std::lround(x * 128) + 128, 0, 255)));
            } else {
                // The clamp turns 1.0 (32768) into 32767, the top of the signed range. The sample
                // then goes through int16 to uint16 so that the bytes are cut from an unsigned
                // value: -0.5 is -16384, or 0xC000, stored as 00 C0.
                const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp<long>(std::lround(x * 32768), -32768, 32767)));
                bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
                bytes.push_back(static_cast<std::uint8_t>(s >> 8));
            }
        }
    }
    return bytes;
}

std::function<double(std::size_t, int)> silence()
{
    return [](std::size_t, int) { return 0.0; };
}

// A square wave at full scale: 20 frames up, 20 down.
std::function<double(std::size_t, int)> fullScaleSquare()
{
    // Only the negative half reaches full scale exactly (-32768 or -128); the positive half is
    // clamped one step lower. The 0.0 dBFS expected within 1e-9 therefore depends on the negative
    // samples being measured by their magnitude.
    return [](std::size_t n, int) { return (n / 20) % 2 ? -1.0 : 1.0; };
}

// A 1 kHz sine of `dbfs` peak, on every channel.
std::function<double(std::size_t, int)> sine(double dbfs, std::uint32_t rate)
{
    // Decibels of amplitude: -20 gives 0.1 and -6 gives about 0.501.
    const double amplitude = std::pow(10.0, dbfs / 20.0);
    // Captured by value because the function outlives this call's arguments. At 8000 Hz a period
    // is 8 frames and frame 2 falls on the crest; at 44100 Hz it is 44.1 frames, so the crest may
    // be missed slightly, hence the 0.01 dB tolerance of those cases.
    return [=](std::size_t n, int) { return amplitude * std::sin(2 * M_PI * 1000.0 * double(n) / rate); };
}

// A constant level, its sign changing every frame.
std::function<double(std::size_t, int)> steady(double fraction)
{
    return [=](std::size_t n, int) { return n % 2 ? -fraction : fraction; };
}

struct LevelCase {
    std::string name;
    Format format;
    // The audio in the order fed, each part in its own format's bytes.
    std::vector<std::pair<double, std::function<double(std::size_t, int)>>> parts;
    double peak;            // dBFS
    // Zero demands the exact value, as the silence cases do with kSilenceDbfs.
    double tolerance;       // of the peak
    // Whole seconds, rounded down: 3.5 s of silence counts as 3.
    std::uint32_t silentSeconds;
};

std::vector<std::uint8_t> bytesOf(const LevelCase& c)
{
    std::vector<std::uint8_t> all;
    // Each part calls its function from frame 0 again, so a frame number in a case counts from the
    // start of its own part.
    for (const auto& [seconds, sample] : c.parts) {
        const auto part = audio(c.format, seconds, sample);
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

std::vector<LevelCase> levelCases()
{
    const Format cd{44100, 16, 2};
    const Format phone{8000, 8, 1};
    const Format mono16{8000, 16, 1};
    const Format stereo8{22050, 8, 2};
    // The threshold of -60 dBFS is 0.001 of full scale, or 32.768 steps of 32768. Step 32 lies at
    // about -60.2 dBFS and counts as silence, step 33 at about -59.9 and does not. At 8 bits a
    // single step is already about -42 dBFS, so one step off 128 is loud.
    const double steps16 = 20 * std::log10(32.0 / 32768); // the loudest 16-bit step not above -60 dBFS
    // Peak and silence are measured over different spans: a tone older than one second no longer
    // counts for the peak, but still marks where the silence began. In the last case the click is
    // frame 100 of 22050, so 21949 + 66150 = 88099 silent frames follow, just short of the 88200
    // that make 2 s, and the result is 1.
    return {
        {"silence at 44100/16/2", cd, {{2.0, silence()}}, InputLevel::kSilenceDbfs, 0, 2},
        {"silence at 8000/8/1, offset binary", phone, {{3.5, silence()}}, InputLevel::kSilenceDbfs, 0, 3},
        {"a full-scale square at 44100/16/2", cd, {{1.0, fullScaleSquare()}}, 0.0, 1e-9, 0},
        {"a full-scale square at 22050/8/2", stereo8, {{1.0, fullScaleSquare()}}, 0.0, 1e-9, 0},
        {"a -20 dBFS sine at 44100/16/2", cd, {{1.5, sine(-20, 44100)}}, -20.0, 0.01, 0},
        {"a -20 dBFS sine at 8000/16/1", mono16, {{1.5, sine(-20, 8000)}}, -20.0, 0.01, 0},
        // 8 bits hold the sine's top as 13 steps of 128.
        {"a -20 dBFS sine at 8000/8/1, offset binary", phone, {{1.5, sine(-20, 8000)}}, 20 * std::log10(13.0 / 128), 1e-9, 0},
        {"a tone, then 2.5 s of silence", mono16, {{1.0, sine(-20, 8000)}, {2.5, silence()}},
         InputLevel::kSilenceDbfs, 0, 2},
        {"a tone, then 1.2 s of a quieter one", cd, {{1.0, sine(-6, 44100)}, {1.2, sine(-20, 44100)}}, -20.0, 0.01, 0},
        {"hiss at 32 of 32768, not above -60 dBFS", mono16, {{3.0, steady(32.0 / 32768)}}, steps16, 1e-9, 3},
        {"hiss at 33 of 32768, above -60 dBFS", mono16, {{3.0, steady(33.0 / 32768)}}, 20 * std::log10(33.0 / 32768),
         1e-9, 0},
        {"one step off silence at 8 bits", phone, {{2.0, steady(1.0 / 128)}}, 20 * std::log10(1.0 / 128), 1e-9, 0},
        {"silence, then a click in the last frame", mono16,
         {{2.0, silence()}, {1.0 / 8000, [](std::size_t, int) { return 0.5; }}}, 20 * std::log10(0.5), 1e-9, 0},
        {"a click on the right channel only, then 1.5 s of silence", cd,
         {{0.5, [](std::size_t n, int c) { return c == 1 && n == 100 ? -0.5 : 0.0; }}, {1.5, silence()}},
         InputLevel::kSilenceDbfs, 0, 1},
    };
}

TEST(InputLevel, peakAndSilenceOfEachFormat)
{
    for (const LevelCase& c : levelCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = bytesOf(c);
        InputLevel level;
        // A refused format would make the checks below meaningless, so the assertion ends the
        // whole test, including the cases still to come.
        ASSERT_TRUE(level.setFormat(c.format.rate, c.format.bits, c.format.channels));
        level.feed(bytes.data(), bytes.size());
        EXPECT_NEAR(level.peakDbfs(), c.peak, c.tolerance);
        EXPECT_EQ(level.silentSeconds(), c.silentSeconds);
        // Multiplied out before the division by 8, the frame count must account for every byte
        // fed, with no partial frame left over.
        EXPECT_EQ(level.framesFed() * c.format.channels * c.format.bits / 8, bytes.size());
    }
}

TEST(InputLevel, buffersSplitAnywhereGiveTheSameLevel)
{
    // Buffers of a log come in any length; a frame or a sample may be split.
    for (const LevelCase& c : levelCases()) {
        const std::vector<std::uint8_t> bytes = bytesOf(c);
        InputLevel whole;
        whole.setFormat(c.format.rate, c.format.bits, c.format.channels);
        whole.feed(bytes.data(), bytes.size());
        // The lengths are odd, so with frames of 2 or 4 bytes the cuts drift through the frame and
        // also fall between the two bytes of a 16-bit sample. The meter has to carry the
        // incomplete rest over to the next feed.
        for (std::size_t piece : {1u, 3u, 7u, 1001u}) {
            SCOPED_TRACE(c.name + ", in pieces of " + std::to_string(piece) + " bytes");
            InputLevel split;
            split.setFormat(c.format.rate, c.format.bits, c.format.channels);
            // The last piece is usually shorter: 32002 bytes in pieces of 1001 end with one of
            // 971, and without the minimum the feed would read past the vector.
            for (std::size_t at = 0; at < bytes.size(); at += piece)
                split.feed(bytes.data() + at, std::min(piece, bytes.size() - at));
            // Compared exactly, not within a tolerance: the same samples must give the same peak
            // however they arrive. Silence is compared in frames, since whole seconds would hide a
            // small miscount.
            EXPECT_EQ(split.peakDbfs(), whole.peakDbfs());
            EXPECT_EQ(split.silentFrames(), whole.silentFrames());
            EXPECT_EQ(split.framesFed(), whole.framesFed());
        }
    }
}

TEST(InputLevel, silentFramesCountFromTheLastLoudSample)
{
    const Format f{8000, 16, 2};
    InputLevel level;
    level.setFormat(f.rate, f.bits, f.channels);
    // A quarter second is 2000 frames, and the only loud sample is on one channel of frame 999,
    // the 1000th. That one channel is enough to end the silence for the whole frame, which leaves
    // 1000 silent frames after it.
    const auto loud = audio(f, 0.25, [](std::size_t n, int c) { return c == 0 && n == 999 ? 0.25 : 0.0; });
    level.feed(loud.data(), loud.size());
    EXPECT_EQ(level.silentFrames(), 2000u - 1000u);
    // This feed holds no loud sample, so its 4000 frames add to the 1000 already counted instead
    // of starting a new count.
    const auto quiet = audio(f, 0.5, silence());
    level.feed(quiet.data(), quiet.size());
    EXPECT_EQ(level.silentFrames(), 1000u + 4000u);
}

// The last sample above a level is found wherever it lies in what was fed:
// at either end, and on either side of each place where the search, which
// goes back from the end in blocks, passes from one block to the next. A click
// on one channel over silence (the -60 dBFS silence) and over a -50 dBFS hum
// (the quiet level at -40 dBFS).
TEST(InputLevel, theLastLoudSampleIsFoundWhereverItLies)
{
    const Format formats[] = {{8000, 16, 1}, {8000, 16, 2}, {8000, 8, 1}, {22050, 8, 2}};
    const double hum = std::pow(10.0, -50 / 20.0);
    for (const Format& f : formats) {
        const std::size_t frames = f.rate / 10; // one tenth of a second, fed at once
        for (const int channel : {0, f.channels - 1}) {
            for (const std::size_t fromEnd : {std::size_t(0), std::size_t(1), std::size_t(63), std::size_t(64),
                                              std::size_t(127), std::size_t(128), std::size_t(129), std::size_t(255),
                                              std::size_t(256), std::size_t(257), frames - 2, frames - 1}) {
                const std::size_t at = frames - 1 - fromEnd;
                SCOPED_TRACE(std::to_string(f.rate) + "/" + std::to_string(f.bits) + "/" + std::to_string(f.channels) +
                             ", channel " + std::to_string(channel) + ", frame " + std::to_string(at));
                for (const bool overHum : {false, true}) {
                    InputLevel level;
                    level.setQuietLevel(-40);
                    ASSERT_TRUE(level.setFormat(f.rate, f.bits, f.channels));
                    const auto bytes = audio(f, 0.1, [&](std::size_t n, int c) {
                        if (n == at && c == channel)
                            return 0.5;
                        return overHum ? (n % 2 ? -hum : hum) : 0.0;
                    });
                    level.feed(bytes.data(), bytes.size());
                    // At 8 bits the hum is below one step: silence.
                    const bool humHeard = overHum && f.bits == 16;
                    EXPECT_EQ(level.silentFrames(), humHeard ? 0u : fromEnd);
                    EXPECT_NEAR(level.quietSeconds() * f.rate, double(fromEnd), 1e-6);
                }
            }
        }
    }
}

TEST(InputLevel, aResetOrANewFormatForgetsTheAudio)
{
    const Format f{8000, 16, 1};
    const auto tone = audio(f, 1.0, sine(-20, 8000));
    InputLevel level;
    level.setFormat(f.rate, f.bits, f.channels);
    level.feed(tone.data(), tone.size());
    level.reset();
    EXPECT_EQ(level.peakDbfs(), InputLevel::kSilenceDbfs);
    EXPECT_EQ(level.framesFed(), 0u);
    // Without this second feed the check after the new format would hold from the reset alone.
    level.feed(tone.data(), tone.size());
    EXPECT_TRUE(level.setFormat(8000, 8, 1));
    EXPECT_EQ(level.peakDbfs(), InputLevel::kSilenceDbfs);
}

TEST(InputLevel, aFormatTheControlDoesNotRecordMeasuresNothing)
{
    // Read as 16-bit samples these bytes are 0x7F7F, or 32639, close to full scale, so a meter
    // that measured them anyway would show a high peak. The length is also whole frames of 24-bit
    // stereo (1000) and of 32-bit stereo (750).
    const std::vector<std::uint8_t> loud(6000, 0x7F);
    // Each entry has one value that is refused: a depth other than 8 or 16 bits, no channels, or a
    // rate of 0. With the zero rate the silent seconds must still read 0, though there is no rate
    // to divide by.
    const Format refused[] = {{44100, 24, 2}, {44100, 32, 2}, {44100, 16, 0}, {0, 16, 2}, {8000, 4, 1}};
    for (const Format& f : refused) {
        SCOPED_TRACE(std::to_string(f.rate) + "/" + std::to_string(f.bits) + "/" + std::to_string(f.channels));
        InputLevel level;
        EXPECT_FALSE(level.setFormat(f.rate, f.bits, f.channels));
        EXPECT_FALSE(level.hasFormat());
        level.feed(loud.data(), loud.size());
        EXPECT_EQ(level.peakDbfs(), InputLevel::kSilenceDbfs);
        EXPECT_EQ(level.silentSeconds(), 0u);
        EXPECT_EQ(level.framesFed(), 0u);
    }
}

} // namespace

// The silence alarm's level beside the fixed -60 dBFS: a stretch at or below
// it counts in frames (fractional seconds), one sample above it ends the
// stretch; -60 dBFS silence goes on as before.
TEST(InputLevel, quietSecondsCountBelowTheLevelSet)
{
    const Format f{8000, 16, 1};
    struct QuietCase {
        const char* name;
        double level; // dBFS
        std::vector<std::pair<double, std::function<double(std::size_t, int)>>> parts;
        double quietSeconds;
        std::uint32_t silentSeconds;
    };
    const QuietCase cases[] = {
        {"a -50 dBFS hum is quiet below -40 dBFS", -40, {{2.25, sine(-50, 8000)}}, 2.25, 0},
        {"a -50 dBFS hum is no quiet below -60 dBFS", -60, {{2.25, sine(-50, 8000)}}, 0.0, 0},
        {"a tone then 1.5 s of silence, at -30 dBFS", -30, {{1.0, sine(-20, 8000)}, {1.5, silence()}}, 1.5, 1},
        {"a -20 dBFS tone is quiet at 0 dBFS", 0, {{1.0, sine(-20, 8000)}}, 1.0, 0},
        {"silence, at the lowest level", InputLevel::kSilenceDbfs, {{3.0, silence()}}, 3.0, 3},
    };
    for (const QuietCase& c : cases) {
        SCOPED_TRACE(c.name);
        InputLevel level;
        level.setQuietLevel(c.level); // before the format: kept by it
        ASSERT_TRUE(level.setFormat(f.rate, f.bits, f.channels));
        for (const auto& [seconds, sample] : c.parts) {
            const auto bytes = audio(f, seconds, sample);
            level.feed(bytes.data(), bytes.size());
        }
        // The sine's last quarter-period reaches the level again a few frames
        // before the end.
        EXPECT_NEAR(level.quietSeconds(), c.quietSeconds, 0.002);
        EXPECT_EQ(level.silentSeconds(), c.silentSeconds);
        EXPECT_EQ(level.quietLevel(), c.level);
    }
}
