// A log on a file system that fills up while it records: the failure goes to
// the debug channel with its cause, the header keeps covering exactly the audio
// in the file, and once there is room again the next buffers are written.
//
// The file system is a small tmpfs in a private mount namespace (see
// PrivateTmpfs.h); the test skips with a message where none can be had.

#include "capture/tests/CaptureEngineFixture.h"
#include "platform/wavein/LostAudio.h"
#include "tests/support/PrivateTmpfs.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/statvfs.h>

using namespace automation;

namespace {

constexpr const char* kInsideVariable = "VELDORAN_FULL_TMPFS";
constexpr std::size_t kPage = 4096;

std::uint64_t freeBytes(const std::string& folder)
{
    struct statvfs s {};
    return statvfs(folder.c_str(), &s) == 0 ? static_cast<std::uint64_t>(s.f_bavail) * s.f_frsize : 0;
}

class WriteFailure : public CaptureEngine {
protected:
    // Delivers `bytes` more of the audio in buffer-sized pieces, each handled as
    // it comes.
    void deliver(std::size_t bytes)
    {
        for (const std::size_t end = delivered_ + bytes; delivered_ < end; delivered_ += 1024) {
            fake_.deliver(audio_.substr(delivered_, 1024));
            processEvents();
        }
    }

    // Records onto `mount` while it fills up: 48 KiB of audio where about 24 KiB
    // fit, then, when `roomComesBack`, 16 KiB more after space has been freed.
    void recordOntoAFillingDisk(const std::string& mount, bool roomComesBack)
    {
        file_ = mount + "/log.wav";
        delivered_ = 0;
        debug_.clear();
        const std::uint64_t framesLostBefore = wavein::framesLostSinceStart();
        put("FileName", Variant::bstr(file_));
        ASSERT_EQ(call("RecordStart").value, Variant::i2(-1));
        const std::string filler = mount + "/filler";
        const std::uint64_t pages = freeBytes(mount) / kPage;
        ASSERT_GT(pages, 8u);
        std::ofstream(filler, std::ios::binary) << std::string((pages - 6) * kPage, 'f');
        ASSERT_LT(freeBytes(mount), 8 * kPage);

        deliver(48 * 1024); // the disk fills on the way
        const auto header = readHeader(file_);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->riffSize, header->fileSize - 8) << "while the disk is full";
        EXPECT_EQ(header->dataSize, header->fileSize - 44);
        if (roomComesBack) {
            std::filesystem::remove(filler);
            deliver(16 * 1024);
        }
        ASSERT_EQ(call("RecordStop").value, Variant::i2(-1));
        processEvents();

        const std::vector<std::string> lines = debug_.lines();
        ASSERT_EQ(lines.size(), 2u) << (lines.empty() ? "no debug line" : lines.front());
        EXPECT_EQ(lines[0], "Audio could not be written to the file " + file_ + " (No space left on device)\n");
        // The loss is a warning naming the log, in frames (one byte each here)
        // and bytes, and it is counted with the process's lost frames.
        const std::string before = "Audio lost in " + file_ + ": ";
        const std::string after = " bytes) could not be written to the file\n";
        ASSERT_TRUE(lines[1].starts_with(before) && lines[1].ends_with(after)) << lines[1];
        const std::size_t lost = std::stoul(lines[1].substr(lines[1].find(" frames (") + 9));
        EXPECT_GT(lost, 0u);
        EXPECT_EQ(lines[1].substr(before.size()), std::to_string(lost) + " frames (" + std::to_string(lost) + after);
        EXPECT_EQ(debug_.warnings(), lines) << "a write failure and its loss are warnings";
        EXPECT_EQ(wavein::framesLostSinceStart() - framesLostBefore, lost);

        // The sizes cover exactly the audio in the file, nothing lies after it.
        const auto final = readHeader(file_);
        ASSERT_TRUE(final);
        EXPECT_EQ(final->riffSize, final->fileSize - 8);
        EXPECT_EQ(final->dataSize, final->fileSize - 44);
        EXPECT_EQ(final->dataSize + lost, delivered_);
        // The file holds the audio up to the failure, then the audio after what
        // was lost.
        const std::vector<std::uint8_t> recorded = recordedAudio();
        ASSERT_EQ(recorded.size(), final->dataSize);
        const std::vector<std::uint8_t> expected = bytes(audio_.substr(0, delivered_));
        const auto split = std::mismatch(recorded.begin(), recorded.end(), expected.begin()).first - recorded.begin();
        EXPECT_TRUE(std::equal(recorded.begin() + split, recorded.end(),
                               expected.begin() + split + static_cast<std::ptrdiff_t>(lost)))
            << "the audio after the lost buffers is not the audio delivered after them";
        if (roomComesBack) {
            EXPECT_EQ(split % 1024, 0);
            EXPECT_EQ(lost % 1024, 0u) << "only whole buffers are left out";
            // Everything delivered once there was room is in the file.
            EXPECT_GE(recorded.size() - static_cast<std::size_t>(split), 16u * 1024);
        } else {
            EXPECT_EQ(split, static_cast<std::ptrdiff_t>(recorded.size())) << "the file ends with the failure";
        }
        std::filesystem::remove(filler);
        std::filesystem::remove(file_);
    }

    const std::string audio_ = pattern(64 * 1024, 3);
    std::size_t delivered_ = 0;
};

TEST_F(WriteFailure, aFullDiskIsReportedAndTheLogKeepsOnlyWholeAudio)
{
    if (const char* mount = std::getenv(kInsideVariable)) {
        {
            SCOPED_TRACE("room comes back while recording");
            recordOntoAFillingDisk(mount, true);
        }
        SCOPED_TRACE("the disk is still full at the stop");
        recordOntoAFillingDisk(mount, false);
        return;
    }
    testsupport::runInPrivateTmpfs(kInsideVariable, "128k",
                                   "WriteFailure.aFullDiskIsReportedAndTheLogKeepsOnlyWholeAudio");
}

} // namespace
