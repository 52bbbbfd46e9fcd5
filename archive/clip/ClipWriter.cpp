// Writing a clip's plan to its file or descriptor.
//
// A file is written under a hidden temporary name in the folder it is to be in
// and renamed over it only once it is whole and on the disk: a failure, a
// cancel or a crash leaves no clip and no half of one (a crash may leave the
// hidden file). The logs are only ever read.

#include "archive/clip/ClipEngine.h"
#include "archive/clip/ClipOutput.h"
#include "archive/clip/ClipTime.h"
#include "archive/clip/PieceAudio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

namespace clip {
namespace {

constexpr std::int64_t kBlockFrames = 4096;
// Bytes copied at a time from a log in the clip's own format into a WAV clip.
constexpr std::int64_t kRawBlockBytes = 256 * 1024;

ClipTags tagsOf(const ClipPlan& plan)
{
    ClipTags tags;
    tags.title = clipTimeText(plan.fromUs, true) + " UTC to " + clipTimeText(plan.toUs, true) + " UTC";
    for (const archive::IndexedLog& log : plan.logs)
        tags.comment += (tags.comment.empty() ? "From " : "; ") + log.drive + " " + log.name;
    if (plan.logs.empty())
        tags.comment = "From no log";
    tags.software = "VELDORAN";
    return tags;
}

// The output's temporary file beside `path`, made afresh (never an existing
// file, never through a link).
struct TemporaryFile {
    std::string path;
    int fd = -1;

    bool make(const std::string& target, std::string& error)
    {
        static std::atomic<unsigned> made{0};
        const std::filesystem::path to(target);
        const std::filesystem::path folder = to.has_parent_path() ? to.parent_path() : ".";
        for (int attempt = 0; attempt < 100; ++attempt) {
            path = (folder / ("." + to.filename().string() + ".clip-" + std::to_string(::getpid()) + "-" +
                              std::to_string(made++)))
                       .string();
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd >= 0)
                return true;
            if (errno != EEXIST)
                break;
        }
        error = "cannot write in " + folder.string() + ": " + std::strerror(errno);
        path.clear();
        return false;
    }

    void discard()
    {
        if (fd >= 0)
            ::close(fd);
        if (!path.empty())
            ::unlink(path.c_str());
        fd = -1;
        path.clear();
    }
};

// The clip's file must not be one of the logs it reads.
bool isSourceLog(const ClipPlan& plan, const std::string& path)
{
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0)
        return false;
    return std::any_of(plan.logs.begin(), plan.logs.end(), [&](const archive::IndexedLog& log) {
        struct stat source {};
        return ::stat(log.nativePath.c_str(), &source) == 0 && source.st_dev == target.st_dev &&
               source.st_ino == target.st_ino;
    });
}

void addMissing(ClipResult& result, const ClipPlan& plan, std::int64_t pieceStart, const ClipPiece& piece,
                const PieceAudio::Missing& missing)
{
    const auto timeOf = [&](std::int64_t frame) {
        return frame >= plan.frames ? plan.toUs
                                    : plan.fromUs + static_cast<std::int64_t>(static_cast<__int128>(frame) * 1'000'000 /
                                                                              plan.format.samplesPerSec);
    };
    result.gaps.push_back({timeOf(pieceStart + missing.fromFrame), timeOf(pieceStart + piece.frames), missing.why});
}

// The plan's audio through `output`; false with result.error set on failure
// or cancel.
bool writeFrames(const ClipPlan& plan, ClipOutput& output, const std::function<bool(double)>& progress,
                 ClipResult& result)
{
    std::vector<std::int32_t> block(static_cast<std::size_t>(kBlockFrames * plan.format.channels));
    std::vector<std::uint8_t> rawBlock;
    const std::int64_t frameBytes = std::int64_t{plan.format.channels} * ((plan.format.bitsPerSample + 7) / 8);
    const std::int64_t rawBlockFrames = std::max<std::int64_t>(1, kRawBlockBytes / frameBytes);
    std::int64_t pieceStart = 0;
    for (const ClipPiece& piece : plan.pieces) {
        std::unique_ptr<PieceAudio> audio;
        if (piece.log >= 0)
            audio = std::make_unique<PieceAudio>(plan.logs[static_cast<std::size_t>(piece.log)], piece, plan.format);
        // A log in the clip's own format is copied, not decoded and encoded.
        const bool raw = audio && audio->copiesRaw() && output.takesRaw();
        if (raw)
            rawBlock.resize(static_cast<std::size_t>(rawBlockFrames * frameBytes));
        for (std::int64_t done = 0; done < piece.frames;) {
            const std::int64_t want = std::min(raw ? rawBlockFrames : kBlockFrames, piece.frames - done);
            bool wrote = false;
            if (raw) {
                audio->readRaw(rawBlock.data(), want);
                wrote = output.writeRaw(rawBlock.data(), want);
            } else {
                if (audio)
                    audio->read(block.data(), want);
                else
                    std::fill(block.begin(), block.end(), 0);
                wrote = output.write(block.data(), want);
            }
            if (!wrote) {
                result.error = output.error();
                return false;
            }
            done += want;
            result.frames += want;
            if (progress && !progress(static_cast<double>(result.frames) / static_cast<double>(plan.frames))) {
                result.error = "cancelled";
                return false;
            }
        }
        if (audio && audio->missing())
            addMissing(result, plan, pieceStart, piece, *audio->missing());
        pieceStart += piece.frames;
    }
    if (!output.finish()) {
        result.error = output.error();
        return false;
    }
    return true;
}

} // namespace

ClipResult writeClip(const ClipPlan& plan, const ClipTarget& target, const std::function<bool(double)>& progress)
{
    ClipResult result;
    result.gaps = plan.gaps;
    if (plan.toUs <= plan.fromUs) {
        result.error = "the range ends before it begins, or where it begins";
        return result;
    }
    if (plan.empty() || plan.frames <= 0) {
        result.error = "no log covers the range";
        return result;
    }
    const ClipTags tags = tagsOf(plan);
    if (target.format == OutputFormat::Wav) {
        const std::string tooLarge = wavSizeProblem(plan.format, plan.frames, tags);
        if (!tooLarge.empty()) {
            result.error = "the clip " + tooLarge;
            return result;
        }
    }
    if (target.path.empty() && target.fd < 0) {
        result.error = "the clip has nowhere to go";
        return result;
    }
    if (!target.path.empty() && isSourceLog(plan, target.path)) {
        result.error = target.path + " is one of the logs the clip is taken from: choose another file";
        return result;
    }

    TemporaryFile file;
    if (!target.path.empty() && !file.make(target.path, result.error))
        return result;
    const int fd = target.path.empty() ? target.fd : file.fd;
    const std::string shownAs = target.path.empty() ? std::string("the clip") : target.path;

    std::string error;
    std::unique_ptr<ClipOutput> output = target.format == OutputFormat::Wav
                                             ? makeWavOutput(fd, plan.format, plan.frames, tags, error)
                                             : makeFlacOutput(fd, plan.format, tags, error);
    const bool written = output && writeFrames(plan, *output, progress, result);
    output.reset();
    if (!written) {
        if (result.error.empty())
            result.error = error;
        if (result.error != "cancelled")
            result.error = shownAs + " " + result.error;
        result.frames = 0;
        file.discard();
        return result;
    }
    if (!target.path.empty()) {
        if (::fsync(fd) != 0 || ::close(std::exchange(file.fd, -1)) != 0 ||
            ::rename(file.path.c_str(), target.path.c_str()) != 0) {
            result.error = target.path + " cannot be written: " + std::strerror(errno);
            result.frames = 0;
            file.discard();
            return result;
        }
    }
    // Gaps met while reading lie among the planned ones.
    std::stable_sort(result.gaps.begin(), result.gaps.end(),
                     [](const ClipGap& a, const ClipGap& b) { return a.fromUs < b.fromUs; });
    result.ok = true;
    return result;
}

} // namespace clip
