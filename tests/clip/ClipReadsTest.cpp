// How a clip's stream reads its logs: a log in the clip's own format goes from
// its file to the reader in reads as large as the reader's, and a log's header
// costs one read, not one for each of its fields. The reads are the process's
// own count of them (/proc/self/io), as strace -c would show them.

#include "tests/clip/CounterArchive.h"

#include "archive/clip/ClipStream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace cliptest {
namespace {

// The read calls this process has made so far.
std::int64_t readCalls()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::int64_t value = 0;
    while (io >> key >> value)
        if (key == "syscr:")
            return value;
    ADD_FAILURE() << "/proc/self/io gives no syscr";
    return 0;
}

TEST(ClipReads, aLogInTheClipsOwnFormatIsReadInReadsAsLargeAsTheReadersOwn)
{
    CounterArchive archive;
    constexpr int kLogs = 3;
    constexpr std::int64_t kTenSeconds = 10 * kRate;
    for (int i = 0; i < kLogs; ++i)
        archive.writeLog('C', "2027-01-02 14:30:" + std::to_string(i) + "0", kTenSeconds, i * kTenSeconds);
    // From within the first log, as a player's Range request begins.
    const std::int64_t origin = utcUs("2027-01-02 14:30:00");
    clip::ClipStream stream(clip::planClip(archive.sources().logs, origin + 2'500'000, origin + 30'000'000),
                            clip::OutputFormat::Wav);
    ASSERT_TRUE(stream.ok()) << stream.error();

    constexpr std::int64_t kReadBytes = 256 * 1024; // the web archive's
    std::vector<std::uint8_t> block(kReadBytes);
    const std::int64_t before = readCalls();
    std::int64_t bytes = 0;
    for (std::int64_t got; (got = stream.read(block.data(), kReadBytes)) > 0;)
        bytes += got;
    const std::int64_t calls = readCalls() - before;
    ASSERT_EQ(bytes, stream.size());

    // Each of the reader's reads is one read of a log, two where it crosses
    // from one log into the next; each log's header one more; and the count's
    // own read of /proc/self/io.
    const std::int64_t readersReads = (bytes + kReadBytes - 1) / kReadBytes;
    EXPECT_LE(calls, readersReads + 2 * kLogs + 1)
        << bytes << " bytes in " << readersReads << " reads of 256 KiB from " << kLogs << " logs";
}

} // namespace
} // namespace cliptest
