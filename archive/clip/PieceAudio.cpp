// A piece's audio from its log, in the clip's channels and rate.

#include "archive/clip/PieceAudio.h"

#include "archive/LogSoundFile.h"

#include <soxr.h>

#include <algorithm>
#include <cstring>

namespace clip {
namespace {

// Frames read from a log at a time: the memory a piece takes, whatever its length.
constexpr std::int64_t kBlockFrames = 4096;
// Log frames read past the piece's planned end when converting, so that its
// last output frames come from audio rather than from the converter's flush.
constexpr std::int64_t kConversionMargin = 256;

std::int64_t ceilDiv(std::int64_t num, std::int64_t den) { return num / den + (num % den > 0 ? 1 : 0); }

} // namespace

struct PieceAudio::Converter {
    soxr_t resampler = nullptr;
    std::vector<std::int32_t> input; // frames in the clip's channels
    std::size_t inputAt = 0;         // frames of `input` taken
    std::size_t inputFrames = 0;
    std::int64_t inputRead = 0;      // log frames read so far
    bool flushed = false;            // the log's input is over and the tail is out
    ~Converter()
    {
        if (resampler)
            soxr_delete(resampler);
    }
};

PieceAudio::PieceAudio(const archive::IndexedLog& log, const ClipPiece& piece, const ClipFormat& format)
    : log_(log), piece_(piece), format_(format), file_(std::make_unique<archive::LogSoundFile>(log.nativePath))
{
    if (!file_->handle()) {
        fail(0, log.name + " cannot be read: " + file_->error());
        return;
    }
    const SF_INFO& info = file_->info();
    if (info.samplerate != log.samplesPerSec || info.channels != log.channels) {
        fail(0, log.name + " is no longer in the format it was listed with");
        return;
    }
    // The seek only sets where the next read begins: LogSoundFile reads there
    // with one pread, and no read waits on a seek of the file.
    if (piece.logFrame >= info.frames || sf_seek(file_->handle(), piece.logFrame, SEEK_SET) != piece.logFrame) {
        fail(0, log.name + " is shorter than its header says");
        return;
    }
    // What the plan counts on, not what the file holds now: a file shorter
    // than that shows as a read that ends early, and is reported.
    if (log.samplesPerSec == format.samplesPerSec) {
        logLeft_ = piece.frames;
        // A WAVE file's data bytes are those of a WAV clip of its format:
        // 8-bit unsigned, 16-bit signed little-endian.
        const int pcm = info.format & SF_FORMAT_SUBMASK;
        raw_ = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && (info.format & SF_FORMAT_ENDMASK) == 0 &&
               log.bitsPerSample == format.bitsPerSample && log.channels == format.channels &&
               ((pcm == SF_FORMAT_PCM_U8 && format.bitsPerSample == 8) ||
                (pcm == SF_FORMAT_PCM_16 && format.bitsPerSample == 16));
        return;
    }
    logLeft_ = std::min(log.frames - piece.logFrame, ceilDiv(piece.frames * log.samplesPerSec, format.samplesPerSec) + kConversionMargin);
    converter_ = std::make_unique<Converter>();
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT32_I, SOXR_INT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    converter_->resampler = soxr_create(log.samplesPerSec, format.samplesPerSec,
                                        static_cast<unsigned>(format.channels), &error, &io, &quality, nullptr);
    if (error || !converter_->resampler)
        fail(0, log.name + " cannot be converted: " + (error ? error : "no converter"));
}

PieceAudio::~PieceAudio() = default;

void PieceAudio::fail(std::int64_t atFrame, std::string why)
{
    if (!missing_)
        missing_ = Missing{std::clamp<std::int64_t>(atFrame, 0, piece_.frames), std::move(why)};
    logLeft_ = 0;
}

std::int64_t PieceAudio::readLog(std::int32_t* out, std::int64_t frames)
{
    frames = std::min(frames, logLeft_);
    if (frames <= 0 || missing_)
        return 0;
    const int inChannels = log_.channels;
    const int outChannels = format_.channels;
    logBlock_.resize(static_cast<std::size_t>(frames * inChannels));
    const sf_count_t got = sf_readf_int(file_->handle(), logBlock_.data(), frames);
    for (sf_count_t f = 0; f < got; ++f)
        for (int c = 0; c < outChannels; ++c)
            out[f * outChannels + c] = logBlock_[static_cast<std::size_t>(f * inChannels + c % inChannels)];
    logLeft_ -= got;
    if (got < frames) {
        const std::int64_t readSoFar = converter_ ? converter_->inputRead + got : done_ + got;
        const std::int64_t atOutput = converter_ ? readSoFar * format_.samplesPerSec / log_.samplesPerSec : readSoFar;
        fail(atOutput, log_.name + " is shorter than its header says");
    }
    return got;
}

std::int64_t PieceAudio::readConverted(std::int32_t* out, std::int64_t frames)
{
    Converter& conv = *converter_;
    const auto channels = static_cast<std::size_t>(format_.channels);
    std::int64_t produced = 0;
    while (produced < frames && !conv.flushed) {
        if (conv.inputAt == conv.inputFrames && logLeft_ > 0) {
            conv.input.resize(static_cast<std::size_t>(kBlockFrames) * channels);
            conv.inputAt = 0;
            conv.inputFrames = static_cast<std::size_t>(readLog(conv.input.data(), kBlockFrames));
            conv.inputRead += static_cast<std::int64_t>(conv.inputFrames);
        }
        const bool inputOver = conv.inputAt == conv.inputFrames && logLeft_ <= 0;
        std::size_t taken = 0;
        std::size_t given = 0;
        const soxr_error_t error =
            soxr_process(conv.resampler, inputOver ? nullptr : conv.input.data() + conv.inputAt * channels,
                         conv.inputFrames - conv.inputAt, &taken, out + produced * static_cast<std::int64_t>(channels),
                         static_cast<std::size_t>(frames - produced), &given);
        if (error) {
            fail(done_ + produced, log_.name + " cannot be converted: " + error);
            conv.flushed = true;
            break;
        }
        conv.inputAt += inputOver ? 0 : taken;
        produced += static_cast<std::int64_t>(given);
        if (inputOver && given == 0)
            conv.flushed = true;
    }
    return produced;
}

std::int64_t PieceAudio::readRaw(std::uint8_t* out, std::int64_t frames)
{
    frames = std::min(frames, piece_.frames - done_);
    if (frames <= 0 || !raw_)
        return 0;
    const std::int64_t frameBytes = std::int64_t{format_.channels} * (format_.bitsPerSample / 8);
    const std::int64_t wanted = std::min(frames, logLeft_);
    std::int64_t got = 0;
    if (wanted > 0 && !missing_) {
        // Straight into the reader's bytes: one pread of the log for a read of
        // LogSoundFile::kReadAheadBytes or more.
        const sf_count_t bytes = sf_read_raw(file_->handle(), out, wanted * frameBytes);
        got = std::max<sf_count_t>(bytes, 0) / frameBytes;
        logLeft_ -= got;
        if (got < wanted)
            fail(done_ + got, log_.name + " is shorter than its header says");
    }
    std::memset(out + got * frameBytes, format_.bitsPerSample == 8 ? 0x80 : 0,
                static_cast<std::size_t>((frames - got) * frameBytes));
    done_ += frames;
    return frames;
}

std::int64_t PieceAudio::read(std::int32_t* out, std::int64_t frames)
{
    frames = std::min(frames, piece_.frames - done_);
    if (frames <= 0)
        return 0;
    std::int64_t got = 0;
    if (!missing_ || converter_)
        got = converter_ && converter_->resampler ? readConverted(out, frames) : readLog(out, frames);
    std::memset(out + got * format_.channels, 0,
                static_cast<std::size_t>((frames - got) * format_.channels) * sizeof(std::int32_t));
    done_ += frames;
    return frames;
}

} // namespace clip
