// How fast a log is written: CRiffFile driven through the capture control's
// sequence with 20000-byte appends (each load out also rewrites the two header
// sizes), against a plain loop of 8192-byte write(2) calls of the same bytes.
//
//   riff_write_bench [FOLDER [BYTES]]      defaults: /tmp, 1000000000
//
// Each is written twice (best run counts) and deleted after. The target is a
// ratio of at least 0.9.

#include "capture/riff/RiffFile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kAppend = 20000;
constexpr std::size_t kPlainWrite = 8192;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

bool writeRiff(const std::string& path, const std::vector<char>& audio, std::uint64_t total)
{
    CRiffFile riff;
    if (!riff.Open(path, CRiffFile::modeCreate | CRiffFile::modeWrite | CRiffFile::shareExclusive,
                   riffio::fourcc('W', 'A', 'V', 'E')))
        return false;
    const unsigned char fmt[16] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0};
    if (!riff.CreateChunk(riffio::fourcc('f', 'm', 't', ' '), 16) || riff.Write(fmt, 16) != 16)
        return false;
    riff.Ascend();
    if (!riff.CreateChunk(riffio::fourcc('d', 'a', 't', 'a'), 0))
        return false;
    for (std::uint64_t done = 0; done < total;) {
        const auto n = static_cast<std::int32_t>(std::min<std::uint64_t>(kAppend, total - done));
        if (riff.Write(audio.data() + done % kAppend, n) != n)
            return false;
        done += static_cast<std::uint64_t>(n);
    }
    riff.Ascend();
    riff.Close();
    return true;
}

bool writePlain(const std::string& path, const std::vector<char>& audio, std::uint64_t total)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    // The same byte stream as the log's audio: `audio` repeats with a period of
    // one append and is long enough to take an 8192-byte write from any offset.
    bool ok = true;
    for (std::uint64_t done = 0; ok && done < total;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kPlainWrite, total - done));
        ok = ::write(fd, audio.data() + done % kAppend, n) == static_cast<ssize_t>(n);
        done += n;
    }
    return ::close(fd) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : "/tmp";
    std::uint64_t total = 1000000000;
    if (argc > 2) {
        char* end = nullptr;
        total = std::strtoull(argv[2], &end, 10);
        if (!end || *end != '\0' || total == 0 || total > 0xFFFFFFFFull - 44) {
            std::fprintf(stderr, "riff_write_bench: BYTES must be a number from 1 to %llu\n", 0xFFFFFFFFull - 44);
            return 2;
        }
    }
    std::vector<char> audio(kAppend + kPlainWrite);
    for (std::size_t i = 0; i < audio.size(); ++i)
        audio[i] = static_cast<char>((i % kAppend) * 7 + 3);

    const std::string riffPath = folder + "/riff_write_bench.wav";
    const std::string plainPath = folder + "/riff_write_bench.raw";
    // Each run starts alike: the previous file deleted (its dirty pages dropped)
    // and the file system synced, so no run pays for another's writeback or for
    // memory the page cache has never used. The order plain, CRiffFile,
    // CRiffFile, plain evens out what is left; the best run of each counts.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        std::fprintf(stderr, "riff_write_bench: cannot open folder %s\n", folder.c_str());
        return 2;
    }
    double plainSeconds = 0;
    double riffSeconds = 0;
    bool ok = true;
    for (int run = 0; ok && run < 4; ++run) {
        const bool riff = run == 1 || run == 2;
        ::syncfs(folderFd);
        const auto t0 = Clock::now();
        ok = riff ? writeRiff(riffPath, audio, total) : writePlain(plainPath, audio, total);
        const double s = seconds(t0);
        double& best = riff ? riffSeconds : plainSeconds;
        if (best == 0 || s < best)
            best = s;
        ::unlink(riff ? riffPath.c_str() : plainPath.c_str());
    }
    ::close(folderFd);
    if (!ok) {
        std::fprintf(stderr, "riff_write_bench: writing into %s failed\n", folder.c_str());
        return 1;
    }
    const double mb = static_cast<double>(total) / 1e6;
    std::printf("bytes:             %llu\n", static_cast<unsigned long long>(total));
    std::printf("plain write(2):    %8.1f MB/s\n", mb / plainSeconds);
    std::printf("CRiffFile:         %8.1f MB/s\n", mb / riffSeconds);
    std::printf("ratio:             %8.3f\n", plainSeconds / riffSeconds);
    return 0;
}
