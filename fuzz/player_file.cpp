// The player's reader of sound files: whatever libsndfile opens reads inside
// the frames the reader reports, from the start and from any point, and its
// times and frames convert without overflow (the undefined-behaviour
// sanitizer stops at any).

#include "fuzz/FuzzCheck.h"
#include "library/PlayerFile.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using library::PlayerFile;

namespace {

// Reads to the end in blocks of `block` frames, each into a buffer of exactly
// that size (the address sanitizer stops at a write past it); the frames read.
std::int64_t readToEnd(PlayerFile& file, std::int64_t block)
{
    std::int64_t total = 0;
    for (int reads = 0; reads < 100000; ++reads) {
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(block) * file.frameBytes());
        const std::int64_t got = file.read(buffer.data(), block);
        FUZZ_CHECK(got >= -1 && got <= block);
        if (got <= 0)
            break;
        total += got;
    }
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = fuzzcheck::scratchFolder() + "/log.wav";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string why;
    const std::unique_ptr<PlayerFile> file = PlayerFile::open(path, why);
    if (!file) {
        FUZZ_CHECK(!why.empty());
        return 0;
    }
    const std::int64_t frames = file->frames();
    FUZZ_CHECK(frames >= 0);
    FUZZ_CHECK(file->channels() >= 1 && file->sampleRate() >= 1);

    const std::int64_t lengthMs = file->frameToMs(frames);
    FUZZ_CHECK(lengthMs >= 0);
    FUZZ_CHECK(file->msToFrame(lengthMs) <= frames && file->msToFrame(INT64_MAX) == frames);
    FUZZ_CHECK(file->msToFrame(-1) == 0 && file->frameToMs(-1) == 0);

    const bool seeksToStart = file->seek(0);
    const std::int64_t fromStart = readToEnd(*file, 997);
    FUZZ_CHECK(fromStart <= frames);

    // From the middle, the end, and past the end: never more than is left.
    for (const std::int64_t at : {frames / 2, frames, frames + 1, INT64_MAX}) {
        if (!file->seek(at))
            continue;
        const std::int64_t left = frames - std::min(at, frames);
        FUZZ_CHECK(readToEnd(*file, 61) <= left);
    }
    // A seek back to the start still works after seeks to the end.
    if (seeksToStart) {
        FUZZ_CHECK(file->seek(0));
        FUZZ_CHECK(readToEnd(*file, 4096) == fromStart);
    }
    return 0;
}
