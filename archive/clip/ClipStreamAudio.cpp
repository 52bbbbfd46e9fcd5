// A plan's audio from any output frame, piece by piece.

#include "archive/clip/ClipStreamAudio.h"

#include "archive/clip/ClipOutput.h"
#include "archive/clip/PieceAudio.h"

#include <algorithm>
#include <cstring>

namespace clip {
namespace {

// Frames decoded at a time where a log is not copied as its file holds it.
constexpr std::int64_t kBlockFrames = 4096;

} // namespace

std::string clipProblem(const ClipPlan& plan, OutputFormat format)
{
    if (plan.toUs <= plan.fromUs)
        return "the range ends before it begins, or where it begins";
    // Tested after the range, so that a reversed range gets its own message and not this one.
    if (plan.empty() || plan.frames <= 0)
        return "no log covers the range";
    if (format == OutputFormat::Wav) {
        // Only a WAV is refused for its size here, and its tags are counted in; the text that
        // comes back completes a sentence begun with "the clip".
        const std::string tooLarge = wavSizeProblem(plan.format, plan.frames, clipTags(plan));
        if (!tooLarge.empty())
            return "the clip " + tooLarge;
    }
    return {};
}

// met_ gets one empty slot for each piece, and gaps_ begins as the plan's, so gaps() holds before
// anything is read.
ClipStreamAudio::ClipStreamAudio(const ClipPlan& plan) : plan_(plan), met_(plan.pieces.size()), gaps_(plan.gaps)
{
    // Running sums: pieces of 100, 50 and 200 frames start at 0, 100 and 150.
    std::int64_t start = 0;
    for (const ClipPiece& piece : plan.pieces) {
        starts_.push_back(start);
        start += piece.frames;
    }
}

// Defined here because the header only declares PieceAudio, and unique_ptr needs the whole type to
// delete it.
ClipStreamAudio::~ClipStreamAudio() = default;

std::size_t ClipStreamAudio::openAt(std::int64_t frame)
{
    // The last start not beyond the frame: with starts 0, 100 and 150, frame 100 gives piece 1.
    // The frame must lie in the clip, as both readers check first; a negative one would wrap the
    // index.
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), frame);
    const auto p = static_cast<std::size_t>(after - starts_.begin()) - 1;
    if (p == piece_ && next_ == frame)
        return p;
    const ClipPiece& piece = plan_.pieces[p];
    const std::int64_t start = starts_[p];
    // A negative log index is silence; the readers know it by the null audio_.
    if (piece.log < 0) {
        audio_.reset();
        piece_ = p;
        next_ = frame;
        return p;
    }
    const archive::IndexedLog& log = plan_.logs[static_cast<std::size_t>(piece.log)];
    if (log.samplesPerSec == plan_.format.samplesPerSec) {
        // Output frames are the log's one for one: the log is read from the
        // frame itself.
        const std::int64_t into = frame - start;
        // A piece starting at output frame 1000 from log frame 500, asked for frame 1200, is
        // opened at log frame 700 with 200 frames fewer.
        audio_ = std::make_unique<PieceAudio>(log, ClipPiece{piece.log, piece.logFrame + into, piece.frames - into},
                                              plan_.format);
        audioFrom_ = frame;
    } else if (p != piece_ || !audio_ || next_ > frame) {
        // A resampler cannot go back: with next_ at 5000, frame 7000 runs on through 2000
        // discarded frames, but frame 3000 starts the piece again.
        audio_ = std::make_unique<PieceAudio>(log, piece, plan_.format);
        audioFrom_ = start;
        next_ = start;
    }
    // Set before noteMissing(), which files what it finds under piece_.
    piece_ = p;
    if (audioFrom_ == frame) {
        next_ = frame;
    } else {
        // The resampler's output up to the frame, made and let go.
        block_.resize(static_cast<std::size_t>(kBlockFrames * plan_.format.channels));
        while (next_ < frame) {
            const std::int64_t made = audio_->read(block_.data(), std::min(kBlockFrames, frame - next_));
            if (made <= 0)
                break;
            next_ += made;
        }
    }
    noteMissing();
    return p;
}

void ClipStreamAudio::noteMissing()
{
    if (!audio_ || !audio_->missing())
        return;
    // The shortfall is counted from where audio_ was opened, which may be inside the piece, so
    // audioFrom_ turns it into an output frame.
    const std::int64_t frame = audioFrom_ + audio_->missing()->fromFrame;
    std::optional<Met>& met = met_[piece_];
    // Only an earlier frame replaces the one noted, as a read further back may find.
    if (met && met->frame <= frame)
        return;
    met = Met{frame, audio_->missing()->why};
    // At 48000 Hz frame 72000 is 1.5 s after fromUs. The clip's end is toUs itself, free of
    // rounding, and the 128-bit product cannot overflow.
    const auto timeOf = [&](std::int64_t k) {
        return k >= plan_.frames ? plan_.toUs
                                 : plan_.fromUs + static_cast<std::int64_t>(static_cast<__int128>(k) * 1'000'000 /
                                                                            plan_.format.samplesPerSec);
    };
    // Rebuilt from the plan's gaps each time, so that a replaced entry leaves no stale copy.
    gaps_ = plan_.gaps;
    for (std::size_t p = 0; p < met_.size(); ++p)
        if (met_[p])
            gaps_.push_back({timeOf(met_[p]->frame), timeOf(starts_[p] + plan_.pieces[p].frames), met_[p]->why});
    std::stable_sort(gaps_.begin(), gaps_.end(),
                     [](const ClipGap& a, const ClipGap& b) { return a.fromUs < b.fromUs; });
}

std::int64_t ClipStreamAudio::readWav(std::int64_t frame, std::uint8_t* out, std::int64_t frames)
{
    if (frame < 0 || frame >= plan_.frames || frames <= 0)
        return 0;
    const std::size_t p = openAt(frame);
    // Cut at the piece's end, so a caller may get fewer frames than it asked for and must ask
    // again from there.
    std::int64_t count = std::min(frames, starts_[p] + plan_.pieces[p].frames - frame);
    const std::int64_t frameBytes = wavFrameBytes(plan_.format);
    if (!audio_) {
        // 8-bit WAV samples are unsigned with silence at 0x80; wider ones are signed, with silence
        // at 0.
        std::memset(out, plan_.format.bitsPerSample == 8 ? 0x80 : 0, static_cast<std::size_t>(count * frameBytes));
    } else if (audio_->copiesRaw()) {
        count = audio_->readRaw(out, count);
    } else {
        count = std::min(count, kBlockFrames);
        block_.resize(static_cast<std::size_t>(count * plan_.format.channels));
        count = audio_->read(block_.data(), count);
        encodeWavFrames(plan_.format, block_.data(), count, out);
    }
    // Advanced by what was really given, so that a read from there on finds the piece open in
    // openAt().
    next_ = frame + count;
    noteMissing();
    return count;
}

std::int64_t ClipStreamAudio::readFrames(std::int64_t frame, std::int32_t* out, std::int64_t frames)
{
    if (frame < 0 || frame >= plan_.frames || frames <= 0)
        return 0;
    const std::size_t p = openAt(frame);
    std::int64_t count = std::min(frames, starts_[p] + plan_.pieces[p].frames - frame);
    if (audio_)
        count = audio_->read(out, count);
    else
        std::fill(out, out + count * plan_.format.channels, 0);
    next_ = frame + count;
    noteMissing();
    return count;
}

std::int64_t ClipStreamAudio::encode(std::int64_t frame, ClipOutput& output)
{
    // A buffer apart from block_, which openAt() may resize and fill during the same readFrames()
    // call.
    encoded_.resize(static_cast<std::size_t>(kBlockFrames * plan_.format.channels));
    const std::int64_t count = readFrames(frame, encoded_.data(), kBlockFrames);
    if (count > 0 && !output.write(encoded_.data(), count))
        return -1;
    return count;
}

} // namespace clip
