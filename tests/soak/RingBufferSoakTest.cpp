// A long run of one-minute logs as a ring buffer over two small real drives,
// with the clock moved by the test and the sound card fed as fast as the files
// take it: every rollover keeps the reserve, leaves only logs in the log
// folders, deletes the oldest log and no other, and ends a log whose header
// covers exactly its audio; the list stays what a rebuild from the disk shows;
// and the process neither grows nor leaks descriptors.
//
// The drives are two tmpfs of 32 MiB each (about 47 logs each above the
// reserve), mounted in a private mount namespace (tests/support/PrivateTmpfs.h)
// inside one of 64 MiB; where the second mount is refused they are two folders
// on the 64 MiB one. Where no namespace can be made the test skips.
//
// VELDORAN_SOAK_ROLLOVERS sets the number of rollovers (3,000 by default, a
// year of one-minute logs is 525,600: scripts/soak.sh), VELDORAN_SOAK_REBUILD
// how often the list is compared with a rebuild (every 100th rollover).

#include "tests/soak/SoakRig.h"
#include "tests/support/PrivateTmpfs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>


namespace {

namespace fs = std::filesystem;

constexpr const char* kInside = "VELDORAN_SOAK_TMPFS";
// The process after its first hundred rollovers is the measure: by then every
// cache (fonts, the list's lines, the watch) has its size.
constexpr std::uint64_t kSettled = 100;
constexpr std::int64_t kResidentToleranceKb = 1024;

std::uint64_t fromEnvironment(const char* name, std::uint64_t otherwise)
{
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : otherwise;
}

// The drives' folders: two tmpfs of their own where the namespace allows it.
std::vector<fs::path> makeDrives(const fs::path& mount, std::string& how)
{
    const std::vector<fs::path> drives{mount / "C", mount / "D"};
    how = soak::mountDrives(drives, 32) ? "two tmpfs of 32 MiB" : "two folders on one tmpfs of 64 MiB";
    return drives;
}

void soakOn(const fs::path& mount)
{
    const std::uint64_t rollovers = fromEnvironment("VELDORAN_SOAK_ROLLOVERS", 3000);
    const std::uint64_t rebuildEvery = std::max<std::uint64_t>(1, fromEnvironment("VELDORAN_SOAK_REBUILD", 100));
    std::string how;
    soak::Rig rig(makeDrives(mount, how));
    std::printf("soak: %llu rollovers of one-minute logs (8000 Hz, 8 bits, mono) on %s, reserve %d MB each,"
                " list checked against a rebuild every %llu rollovers\n",
                static_cast<unsigned long long>(rollovers), how.c_str(), soak::kReserveMb,
                static_cast<unsigned long long>(rebuildEvery));
    std::fflush(stdout);
    ASSERT_TRUE(rig.start()) << "the first log did not start";

    // Every finished log in order; those still there are its newest ones.
    std::deque<std::string> chain;
    std::int64_t settledKb = 0;
    int settledFds = 0;
    std::string settledList;
    const auto began = std::chrono::steady_clock::now();
    auto settledAt = began;
    for (std::uint64_t r = 1; r <= rollovers; ++r) {
        const std::string recording = rig.control().fileName();
        // A minute and a millisecond: the fourth tick is past MaxTime.
        std::int64_t given = 0;
        for (int ms : {15000, 15000, 15000, 15001})
            given += rig.record(ms);
        const std::string next = rig.control().fileName();
        ASSERT_TRUE(rig.control().recording() && next != recording && !next.empty())
            << "rollover " << r << ": no next log is recording";

        // The log just finished: its finished name, its header, its audio.
        ASSERT_FALSE(fs::exists(recording)) << "rollover " << r << ": " << recording << " keeps its recording name";
        const core::LogEntry newest = rig.state().logCatalog.back();
        const std::string& finished = newest.path;
        const fs::path finishedFile = rig.logFolder(static_cast<std::size_t>(newest.drive[0] - 'C')) / newest.name;
        ASSERT_EQ(fs::path(recording).parent_path(), finishedFile.parent_path()) << "rollover " << r;
        ASSERT_TRUE(finishedFile.filename().string().starts_with(fs::path(recording).filename().string().substr(0, 12)))
            << "rollover " << r << ": the newest catalogued log is " << finished << ", not the one finished";
        const soak::WavCheck wav = soak::checkWav(finishedFile);
        ASSERT_TRUE(wav.headerMatches()) << "rollover " << r << ": " << finishedFile << " is " << wav.fileBytes
                                         << " bytes, its RIFF size " << wav.riffSize << ", data " << wav.dataSize
                                         << " from " << wav.dataOffset;
        ASSERT_EQ(wav.sndfileFrames, static_cast<std::int64_t>(wav.dataSize)) << "rollover " << r;
        ASSERT_EQ(static_cast<std::int64_t>(wav.dataSize), given) << "rollover " << r << ": audio lost or repeated";

        // Auto-delete took the oldest logs and only those.
        chain.push_back(finished);
        while (!chain.empty() && !rig.state().logCatalog.empty() && rig.state().logCatalog.front().path != chain.front())
            chain.pop_front();
        ASSERT_EQ(chain.size(), rig.state().logCatalog.size()) << "rollover " << r << ": a log other than the oldest went";
        std::size_t k = 0;
        for (const core::LogEntry& log : rig.state().logCatalog)
            ASSERT_EQ(log.path, chain[k++]) << "rollover " << r << ": a log other than the oldest went";

        const std::string disk = rig.checkDisk();
        ASSERT_EQ(disk, "") << "rollover " << r;
        if (r % rebuildEvery == 0) {
            const std::string rebuilt = rig.checkAgainstRebuild();
            ASSERT_EQ(rebuilt, "") << "rollover " << r;
        }
        if (r == kSettled) {
            settledKb = soak::residentKb();
            settledFds = soak::ownDescriptors();
            settledList = soak::descriptorList();
            settledAt = std::chrono::steady_clock::now();
        }
        if (r % fromEnvironment("VELDORAN_SOAK_PROGRESS", 10000) == 0) {
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            std::printf("soak: %llu rollovers in %.0f s (%.1f a second), %zu logs kept, RSS %lld kB, %d descriptors\n",
                        static_cast<unsigned long long>(r), seconds, r / seconds, chain.size(),
                        static_cast<long long>(soak::residentKb()), soak::ownDescriptors());
            std::fflush(stdout);
        }
    }
    EXPECT_EQ(rig.checkAgainstRebuild(), "");
    EXPECT_EQ(rig.boxes(), 0) << "a message box was shown";
    const auto ended = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(ended - began).count();
    const std::int64_t endKb = soak::residentKb();
    const int endFds = soak::ownDescriptors();
    std::printf("soak: %llu rollovers in %.1f s: %.1f rollovers a second (%.1f after the first %llu);"
                " %zu logs kept, %d on C:\n",
                static_cast<unsigned long long>(rollovers), seconds, rollovers / seconds,
                (rollovers - kSettled) / std::chrono::duration<double>(ended - settledAt).count(),
                static_cast<unsigned long long>(kSettled), chain.size(),
                static_cast<int>(std::count_if(chain.begin(), chain.end(), [](const std::string& p) { return p[0] == 'C'; })));
    std::printf("soak: after %llu rollovers RSS %lld kB, %d descriptors; at the end RSS %lld kB (%+lld kB), %d descriptors\n",
                static_cast<unsigned long long>(kSettled), static_cast<long long>(settledKb), settledFds,
                static_cast<long long>(endKb), static_cast<long long>(endKb - settledKb), endFds);
    std::fflush(stdout);
    if (rollovers > kSettled) {
#if !defined(__SANITIZE_ADDRESS__)
        // Under the address sanitizer freed memory waits in its quarantine, so
        // the resident size grows by design; its leak check stands in there.
        EXPECT_LE(endKb, settledKb + kResidentToleranceKb) << "the process grew";
#endif
        EXPECT_EQ(endFds, settledFds) << "descriptors were left open; after " << kSettled << ":\n"
                                     << settledList << "at the end:\n" << soak::descriptorList();
    }
    rig.stop();
}

TEST(Soak, oneMinuteLogsRollOverAsARingBufferAndNothingGrows)
{
    if (const char* mount = std::getenv(kInside)) {
        soakOn(mount);
        return;
    }
    testsupport::runInPrivateTmpfs(kInside, "64m", "Soak.oneMinuteLogsRollOverAsARingBufferAndNothingGrows");
}

} // namespace
