// Writing a clip's plan to its file or descriptor.
//
// A file is written under a hidden temporary name in the folder it is to be in
// and renamed over it only once it is whole and on the disk: a failure, a
// cancel or a crash leaves no clip and no half of one (a crash may leave the
// hidden file). The logs are only ever read. The bytes are those of the
// clip's stream (ClipStream): a WAV's as the stream gives them, a FLAC's from
// the stream's audio through an encoder that goes back to its totals in a file.

#include "archive/clip/ClipEngine.h"
#include "archive/clip/ClipOutput.h"
#include "archive/clip/ClipStream.h"
#include "archive/clip/ClipStreamAudio.h"
#include "platform/files/WriteAll.h"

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

// Bytes taken from the stream at a time: a log in the clip's own format is
// copied from its file in reads of this size.
constexpr std::int64_t kReadBytes = 256 * 1024;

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

// A WAV clip: the stream's bytes as they come.
bool writeWav(const ClipPlan& plan, int fd, const std::function<bool(double)>& progress, ClipResult& result)
{
    ClipStream stream(plan, OutputFormat::Wav);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kReadBytes));
    for (;;) {
        const std::int64_t got = stream.read(bytes.data(), kReadBytes);
        if (got < 0) {
            result.error = stream.error();
            return false;
        }
        if (got == 0)
            break;
        if (!files::writeAll(fd, bytes.data(), static_cast<std::size_t>(got))) {
            result.error = std::string("cannot be written: ") + std::strerror(errno);
            return false;
        }
        if (progress && !progress(static_cast<double>(stream.position()) / static_cast<double>(stream.size()))) {
            result.error = "cancelled";
            return false;
        }
    }
    result.gaps = stream.gaps();
    return true;
}

// A FLAC clip: the stream's audio into an encoder of the descriptor's own, so
// that a file takes the totals and checksum the encoder writes at its end.
bool writeFlac(const ClipPlan& plan, int fd, const std::function<bool(double)>& progress, ClipResult& result)
{
    DescriptorSink sink(fd);
    std::unique_ptr<ClipOutput> output = makeFlacOutput(sink, plan.format, clipTags(plan), result.error);
    if (!output)
        return false;
    ClipStreamAudio audio(plan);
    for (std::int64_t done = 0; done < plan.frames;) {
        const std::int64_t made = audio.encode(done, *output);
        if (made <= 0) {
            result.error = made < 0 ? output->error() : "the clip's audio ended early";
            return false;
        }
        done += made;
        if (progress && !progress(static_cast<double>(done) / static_cast<double>(plan.frames))) {
            result.error = "cancelled";
            return false;
        }
    }
    if (!output->finish()) {
        result.error = output->error();
        return false;
    }
    result.gaps = audio.gaps();
    return true;
}

} // namespace

ClipResult writeClip(const ClipPlan& plan, const ClipTarget& target, const std::function<bool(double)>& progress)
{
    ClipResult result;
    result.gaps = plan.gaps;
    result.error = clipProblem(plan, target.format);
    if (!result.error.empty())
        return result;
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

    const bool written = target.format == OutputFormat::Wav ? writeWav(plan, fd, progress, result)
                                                            : writeFlac(plan, fd, progress, result);
    if (!written) {
        if (result.error != "cancelled")
            result.error = shownAs + " " + result.error;
        file.discard();
        return result;
    }
    if (!target.path.empty()) {
        if (::fsync(fd) != 0 || ::close(std::exchange(file.fd, -1)) != 0 ||
            ::rename(file.path.c_str(), target.path.c_str()) != 0) {
            result.error = target.path + " cannot be written: " + std::strerror(errno);
            file.discard();
            return result;
        }
    }
    result.frames = plan.frames;
    result.ok = true;
    return result;
}

} // namespace clip
