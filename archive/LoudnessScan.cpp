// Measuring the minutes of a log file: libsndfile reads, libebur128 measures.

#include "archive/LoudnessScan.h"

#include <ebur128.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace archive {
namespace {

constexpr int kSecondsPerMinute = 60;
constexpr int kReadsPerSecond = 10;          // loudness is read every 100 ms
constexpr int kMomentaryReads = 4;           // 400 ms
constexpr int kShortTermReads = 30;          // 3 s
constexpr int kShortTermEvery = 10;          // read every second
constexpr std::int64_t kUsPerMinute = 60'000'000;

// Gives 0 dB for an amplitude of 1.0 and about -6.02 for 0.5. The test is written as a negation so
// that NaN, like zero and negative values, ends in nullopt and never reaches log10.
std::optional<double> decibels(double amplitude)
{
    if (!(amplitude > 0.0))
        return std::nullopt;
    return 20.0 * std::log10(amplitude);
}

// The meter reports minus infinity when a window holds nothing loud enough to measure; that
// becomes nullopt here, which keepHigher() then skips.
std::optional<double> loudness(double lufs)
{
    return std::isfinite(lufs) ? std::optional<double>(lufs) : std::nullopt;
}

void keepHigher(std::optional<double>& highest, std::optional<double> value)
{
    // An empty value leaves the maximum alone, and the first real one is taken whatever its size,
    // so a maximum stays empty until something was measured.
    if (value && (!highest || *value > *highest))
        highest = value;
}

} // namespace

// The open file and the minute being measured.
struct LoudnessScan::Reader {
    SNDFILE* file = nullptr;
    SF_INFO info{};
    // Interleaved samples of one read; the constructor sizes it for the longest stretch between
    // two read points.
    std::vector<double> block;
    // Lives for one minute: step() creates it when it is null, finishMinute() destroys it.
    ebur128_state* meter = nullptr;
    int minute = 0;
    std::int64_t minuteFrames = 0; // of the minute being measured, so far
    int reads = 0;                 // 100 ms points passed in the minute
    double sumOfSquares = 0.0;
    double peak = 0.0;
    std::optional<double> momentaryMax;
    std::optional<double> shortTermMax;
    bool ended = false;

    ~Reader()
    {
        if (meter != nullptr)
            ebur128_destroy(&meter);
        if (file != nullptr)
            sf_close(file);
    }
    // Widened before multiplying, as are the read points. At 44100 Hz a minute is 2,646,000
    // frames.
    std::int64_t framesPerMinute() const { return std::int64_t{info.samplerate} * kSecondsPerMinute; }
    // The minute's frame at its read point `read` (1 ... 600).
    std::int64_t readPoint(int read) const { return std::int64_t{info.samplerate} * read / kReadsPerSecond; }
};

LoudnessScan::LoudnessScan(const std::string& path, std::int64_t logId, std::int64_t firstFrameUs)
    : reader_(std::make_unique<Reader>()), logId_(logId), firstFrameUs_(firstFrameUs)
{
    // On failure there is no handle to ask, so the reason comes from sf_strerror(nullptr). The
    // file stays null, and the non-empty problem_ keeps step() from touching it.
    reader_->file = sf_open(path.c_str(), SFM_READ, &reader_->info);
    if (reader_->file == nullptr) {
        problem_ = std::string("cannot be read as audio: ") + sf_strerror(nullptr);
        return;
    }
    if (reader_->info.samplerate <= 0 || reader_->info.channels <= 0) {
        problem_ = "cannot be read as audio: its header gives no rate or no channels";
        return;
    }
    // The extra frame covers rates that 10 does not divide: at 11025 Hz the first points are
    // frames 1102 and 2205, so the second stretch is 1103 frames, one more than readPoint(1).
    reader_->block.resize(static_cast<std::size_t>(reader_->readPoint(1) + 1) * reader_->info.channels);
}

LoudnessScan::~LoudnessScan() = default;

bool LoudnessScan::step(std::int64_t frames)
{
    Reader& r = *reader_;
    if (failed() || r.ended)
        return false;
    const int channels = r.info.channels;
    while (frames > 0) {
        // A fresh meter for each minute keeps the previous minute's audio out of its windows.
        if (r.meter == nullptr) {
            r.meter = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(r.info.samplerate),
                                   EBUR128_MODE_M | EBUR128_MODE_S);
            if (r.meter == nullptr) {
                problem_ = "cannot be measured: the loudness meter takes no " + std::to_string(channels)
                           + " channels at " + std::to_string(r.info.samplerate) + " Hz";
                return false;
            }
        }
        // Up to the minute's next read point, so that every read sees whole windows.
        const std::int64_t toPoint = r.readPoint(r.reads + 1) - r.minuteFrames;
        // Both limits matter: the caller's budget, and the read point that bounds what the block
        // can hold. At 48000 Hz, 65536 frames are read as 13 stretches of 4800 and one of 3136;
        // the next call first reads the 1664 left to point 14.
        const sf_count_t wanted = std::min(frames, toPoint);
        const sf_count_t got = sf_readf_double(r.file, r.block.data(), wanted);
        if (got > 0) {
            const std::size_t samples = static_cast<std::size_t>(got) * channels;
            double sum = 0.0, peak = r.peak;
            for (std::size_t at = 0; at < samples; ++at) {
                sum += r.block[at] * r.block[at];
                peak = std::max(peak, std::fabs(r.block[at]));
            }
            r.sumOfSquares += sum;
            r.peak = peak;
            ebur128_add_frames_double(r.meter, r.block.data(), static_cast<std::size_t>(got));
            r.minuteFrames += got;
            frames -= got;
        }
        // When the budget ran out between two points nothing is read from the meter yet;
        // minuteFrames keeps the place for the next call.
        if (r.minuteFrames == r.readPoint(r.reads + 1)) {
            ++r.reads;
            double value = 0.0;
            // The first momentary read comes at 400 ms, when its window is full. Short-term reads
            // come at points 30, 40 and so on to 600, which makes 58 in a whole minute.
            if (r.reads >= kMomentaryReads && ebur128_loudness_momentary(r.meter, &value) == EBUR128_SUCCESS)
                keepHigher(r.momentaryMax, loudness(value));
            if (r.reads >= kShortTermReads && r.reads % kShortTermEvery == 0 &&
                ebur128_loudness_shortterm(r.meter, &value) == EBUR128_SUCCESS)
                keepHigher(r.shortTermMax, loudness(value));
            // Point 600 is exactly rate * 60 for every rate, so a minute always ends on a read
            // point, after that point's loudness was taken.
            if (r.minuteFrames == r.framesPerMinute())
                finishMinute();
        }
        if (got < wanted) {
            // The end of the audio, or of what a short file holds.
            if (r.minuteFrames > 0)
                finishMinute();
            // A log that ends exactly on a minute gets here with minuteFrames at 0, so no empty
            // minute is added.
            r.ended = true;
            return false;
        }
    }
    // The budget is used up. The end shows only in a short read, so a log that ends exactly here
    // needs one more call.
    return true;
}

// Turns the running totals into one MinuteLevels and clears them for the next minute. step() calls
// it only with at least one frame measured, which keeps the division for the RMS valid.
void LoudnessScan::finishMinute()
{
    Reader& r = *reader_;
    const int channels = r.info.channels;
    MinuteLevels levels;
    levels.logId = logId_;
    levels.minute = r.minute;
    levels.startUs = firstFrameUs_ + r.minute * kUsPerMinute;
    levels.frames = r.minuteFrames;
    // The sum is zero only when no sample added anything to it; the levels then stay unset, but
    // the minute is still listed with its frames.
    if (r.sumOfSquares > 0.0) {
        levels.peakDbfs = decibels(r.peak);
        levels.rmsDbfs = decibels(std::sqrt(r.sumOfSquares / (static_cast<double>(r.minuteFrames) * channels)));
        double value = 0.0;
        // A minute too short for a window is read once, at its end.
        if (r.reads < kMomentaryReads && ebur128_loudness_momentary(r.meter, &value) == EBUR128_SUCCESS)
            keepHigher(r.momentaryMax, loudness(value));
        // ... and the short-term window once more at its end, unless a read
        // of every second has just taken it there.
        if ((r.reads < kShortTermReads || r.reads % kShortTermEvery != 0) &&
            ebur128_loudness_shortterm(r.meter, &value) == EBUR128_SUCCESS)
            keepHigher(r.shortTermMax, loudness(value));
        levels.momentaryMaxLufs = r.momentaryMax;
        levels.shortTermMaxLufs = r.shortTermMax;
    }
    minutes_.push_back(levels);
    // Only after the last reads above, which still need the meter's windows.
    ebur128_destroy(&r.meter);
    r.meter = nullptr;
    ++r.minute;
    r.minuteFrames = 0;
    r.reads = 0;
    r.sumOfSquares = 0.0;
    r.peak = 0.0;
    r.momentaryMax.reset();
    r.shortTermMax.reset();
}

std::optional<std::vector<MinuteLevels>> scanLoudness(const std::string& path, std::int64_t logId,
                                                      std::int64_t firstFrameUs,
                                                      const std::function<bool()>& cancelled, std::string* problem)
{
    LoudnessScan scan(path, logId, firstFrameUs);
    // Cancellation is asked about after each 65536 frames, about 1.4 seconds of audio at 48000 Hz,
    // and not after the step that ended the scan.
    while (scan.step(std::int64_t{1} << 16))
        if (cancelled && cancelled())
            return std::nullopt;
    // step() returns false for the end and for a failure alike; only failed() tells them apart.
    if (scan.failed()) {
        if (problem != nullptr)
            *problem = scan.problem();
        return std::nullopt;
    }
    return scan.minutes();
}

} // namespace archive
