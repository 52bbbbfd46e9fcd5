// A clip's bytes pulled by a reader: a WAV's made again from any byte, a
// FLAC's encoded into memory as far as a read asks.

#include "archive/clip/ClipStream.h"

#include "archive/clip/ClipOutput.h"
#include "archive/clip/ClipStreamAudio.h"

#include <algorithm>
#include <cstring>

namespace clip {
namespace {

// Frames made ahead for a read that begins inside a frame; the reads after it
// take them, and then go on from a whole frame.
constexpr std::int64_t kPendingFrames = 4096;

} // namespace

struct ClipStream::Impl {
    ClipPlan plan;
    OutputFormat format = OutputFormat::Wav;
    std::string error;
    std::unique_ptr<ClipStreamAudio> audio;
    std::int64_t position = 0;
    std::int64_t size = 0;

    // WAV: the header, the audio bytes [header's end, dataEnd), the pad byte.
    std::vector<std::uint8_t> header;
    std::int64_t frameBytes = 0;
    std::int64_t dataEnd = 0;
    std::vector<std::uint8_t> pending; // whole frames from the byte pendingAt
    std::int64_t pendingAt = 0;

    // FLAC: the encoder's bytes wait in memory until read.
    MemorySink sink;
    std::unique_ptr<ClipOutput> flac;
    std::int64_t framesEncoded = 0;
    bool flacFinished = false;

    std::int64_t fail(std::string why)
    {
        error = std::move(why);
        return -1;
    }
    std::int64_t readWav(std::uint8_t* out, std::int64_t max);
    std::int64_t readFlac(std::uint8_t* out, std::int64_t max);
};

std::int64_t ClipStream::Impl::readWav(std::uint8_t* out, std::int64_t max)
{
    const auto headerBytes = static_cast<std::int64_t>(header.size());
    std::int64_t got = 0;
    while (got < max && position < size) {
        const std::int64_t room = max - got;
        std::uint8_t* to = out + got;
        std::int64_t count = 0;
        const auto pendingEnd = pendingAt + static_cast<std::int64_t>(pending.size());
        if (position < headerBytes) {
            count = std::min(room, headerBytes - position);
            std::memcpy(to, header.data() + position, static_cast<std::size_t>(count));
        } else if (position >= dataEnd) {
            count = std::min(room, size - position); // the pad byte
            std::memset(to, 0, static_cast<std::size_t>(count));
        } else if (position >= pendingAt && position < pendingEnd) {
            count = std::min(room, pendingEnd - position);
            std::memcpy(to, pending.data() + (position - pendingAt), static_cast<std::size_t>(count));
        } else {
            const std::int64_t frame = (position - headerBytes) / frameBytes;
            const bool whole = (position - headerBytes) % frameBytes == 0;
            if (whole && room >= frameBytes) {
                // Straight into the reader's bytes: a log in the clip's own
                // format is copied once, from its file to them.
                count = audio->readWav(frame, to, room / frameBytes) * frameBytes;
            } else if (whole && got > 0) {
                break; // the next read begins with a whole frame
            } else {
                pending.resize(static_cast<std::size_t>(kPendingFrames * frameBytes));
                const std::int64_t made = audio->readWav(frame, pending.data(), kPendingFrames);
                pending.resize(static_cast<std::size_t>(made * frameBytes));
                pendingAt = headerBytes + frame * frameBytes;
                if (made > 0)
                    continue;
            }
            if (count <= 0)
                return fail("the clip's audio ended " + std::to_string(dataEnd - position) +
                            " bytes before the size its header says");
        }
        position += count;
        got += count;
    }
    return got;
}

std::int64_t ClipStream::Impl::readFlac(std::uint8_t* out, std::int64_t max)
{
    while (sink.held() < static_cast<std::size_t>(max) && !flacFinished) {
        if (framesEncoded < plan.frames) {
            const std::int64_t made = audio->encode(framesEncoded, *flac);
            if (made <= 0)
                return fail(made < 0 ? flac->error() : "the clip's audio ended early");
            framesEncoded += made;
        } else {
            flacFinished = true;
            if (!flac->finish())
                return fail(flac->error());
        }
    }
    const auto count = static_cast<std::int64_t>(sink.take(out, static_cast<std::size_t>(max)));
    position += count;
    return count;
}

ClipStream::ClipStream(ClipPlan plan, OutputFormat format) : impl_(std::make_unique<Impl>())
{
    Impl& s = *impl_;
    s.plan = std::move(plan);
    s.format = format;
    s.error = clipProblem(s.plan, format);
    if (!s.error.empty())
        return;
    s.audio = std::make_unique<ClipStreamAudio>(s.plan);
    const ClipTags tags = clipTags(s.plan);
    if (format == OutputFormat::Wav) {
        s.header = wavHeader(s.plan.format, s.plan.frames, tags);
        s.frameBytes = wavFrameBytes(s.plan.format);
        s.dataEnd = static_cast<std::int64_t>(s.header.size()) + s.plan.frames * s.frameBytes;
        s.size = s.dataEnd + ((s.plan.frames * s.frameBytes) & 1);
        return;
    }
    s.size = -1;
    s.flac = makeFlacOutput(s.sink, s.plan.format, tags, s.error);
}

ClipStream::~ClipStream() = default;

bool ClipStream::ok() const
{
    return impl_->error.empty();
}

const std::string& ClipStream::error() const
{
    return impl_->error;
}

std::int64_t ClipStream::size() const
{
    return impl_->size;
}

std::int64_t ClipStream::position() const
{
    return impl_->position;
}

bool ClipStream::seek(std::int64_t byte)
{
    if (!ok() || byte < 0 || (impl_->format == OutputFormat::Flac ? byte != impl_->position : byte > impl_->size))
        return false;
    impl_->position = byte;
    return true;
}

std::int64_t ClipStream::read(std::uint8_t* out, std::int64_t max)
{
    if (!ok())
        return -1;
    if (max <= 0)
        return 0;
    return impl_->format == OutputFormat::Wav ? impl_->readWav(out, max) : impl_->readFlac(out, max);
}

const std::vector<ClipGap>& ClipStream::gaps() const
{
    return impl_->audio ? impl_->audio->gaps() : impl_->plan.gaps;
}

const ClipPlan& ClipStream::plan() const
{
    return impl_->plan;
}

} // namespace clip
