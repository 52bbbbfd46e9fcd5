// Buffered RIFF I/O against real files: what reaches the file and when, chunk
// sizes and pad bytes on ascent, finding chunks, seeking and reading, failures.

#include "platform/riffio/BufferedRiffIo.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace riffio;

namespace {

// Runs the buffered I/O on real files in a temporary folder and compares what the object reports
// with what stat and a separate descriptor see on disk. The fixture owns one path and one
// descriptor; opening a writer or reader closes the previous descriptor, so the object using it
// must be closed or destroyed first. Tests build the expected file in memory from generated bytes
// and read the real one back, usually after close has sent the last partial load. Sizes are given
// in loads, the default buffer size, so that the edges of the buffer are hit whatever its value.
constexpr std::uint32_t kLoad = kDefaultBufferSize;

// The product alone repeats every 256 bytes, so i >> 9 adds one more per 512 bytes; data that
// landed a block too early or late then compares unequal. With seed 1, v[0] is 7 and v[512] is 8.
// Different seeds shift the values, which tells one write's bytes from another's.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint32_t seed = 1)
{
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
    return v;
}

// Uses at(), so a file that came out too short raises an exception instead of reading outside the
// vector.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b.at(at)) | static_cast<std::uint32_t>(b.at(at + 1)) << 8 |
           static_cast<std::uint32_t>(b.at(at + 2)) << 16 | static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}

// While it lives, no file of the process may grow past `bytes`: a write that
// would take it there fails with EFBIG (instead of SIGXFSZ), as on a full disk.
class FileSizeLimit {
public:
    // The limit and the signal action belong to the whole process, so the old values are kept for
    // the destructor. SIGXFSZ is ignored before the limit drops, since its default action would
    // end the test run.
    explicit FileSizeLimit(rlim_t bytes)
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        EXPECT_EQ(::sigaction(SIGXFSZ, &ignore, &oldAction_), 0);
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &oldLimit_), 0);
        rlimit limit = oldLimit_;
        // Only the soft limit is lowered; with the hard limit unchanged, an unprivileged process
        // can raise it again.
        limit.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit()
    {
        // The limit goes back before the signal action, so at no moment can a write over the limit
        // meet the default action.
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &oldLimit_), 0);
        EXPECT_EQ(::sigaction(SIGXFSZ, &oldAction_, nullptr), 0);
    }
    // A copy would restore the process settings a second time, perhaps while another limit is in
    // force.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct sigaction oldAction_ {};
    rlimit oldLimit_{};
};

class BufferedRiffIoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = folder_.path().string();
        path_ = dir_ + "/file.riff";
    }
    // Runs before the members are destroyed, so the descriptor is closed by the time folder_ goes
    // away.
    void TearDown() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    // Keeps at most one descriptor open. The caller must be finished with an object that uses the
    // previous one. If open fails, fd_ becomes -1 and TearDown has nothing to close.
    int openFd(int flags)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = ::open(path_.c_str(), flags | O_CLOEXEC, 0666);
        return fd_;
    }
    // The descriptor allows reading too, but MMIO_WRITE alone leaves the object unreadable, which
    // the test of operations outside the open mode relies on.
    std::unique_ptr<BufferedRiffIo> openWriter()
    {
        EXPECT_GE(openFd(O_RDWR | O_CREAT | O_TRUNC), 0);
        return BufferedRiffIo::open(fd_, MMIO_ALLOCBUF | MMIO_CREATE | MMIO_WRITE);
    }
    std::unique_ptr<BufferedRiffIo> openReader()
    {
        EXPECT_GE(openFd(O_RDONLY), 0);
        return BufferedRiffIo::open(fd_, MMIO_ALLOCBUF | MMIO_READ);
    }
    // Asks the file system and not the object, so buffered bytes do not count. A file that cannot
    // be examined looks empty.
    std::uint64_t fileLength() const
    {
        struct stat st {};
        return ::stat(path_.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    }
    // Opens the path anew, so it works with any mode of fd_ and leaves that descriptor's offset
    // alone. What is still buffered in an open writer is absent from the result.
    std::vector<std::uint8_t> fileBytes() const
    {
        std::vector<std::uint8_t> b(fileLength());
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(::pread(fd, b.data(), b.size(), 0), static_cast<ssize_t>(b.size()));
        ::close(fd);
        return b;
    }

    const testsupport::TempFolder folder_{"riffio-test"};
    std::string dir_;
    std::string path_;
    int fd_ = -1;
};

// Takes each kind of chunk through create, write, ascend and close. For the odd LIST, 3 data bytes
// plus the 4 of the form type give a size field of 7; one pad byte follows, so position and file
// length are 8 + 7 + 1 = 16. In the case over several loads the header has already left the
// buffer, so the size must be corrected in the file itself.
TEST_F(BufferedRiffIoTest, ascentFixesSizeAddsPadAndLeavesPositionAfterChunk)
{
    struct Case {
        const char* name;
        std::uint32_t createFlags;
        std::uint32_t createSize;
        std::uint32_t dataBytes; // written after the header (form type not counted)
        std::uint32_t expectField;
    };
    const Case cases[] = {
        {"empty plain chunk", 0, 0, 0, 0},
        {"odd plain chunk", 0, 0, 5, 5},
        {"size given right", 0, 16, 16, 16},
        {"size given wrong", 0, 100, 16, 16},
        {"RIFF with only its form type", MMIO_CREATERIFF, 0, 0, 4},
        {"odd LIST", MMIO_CREATELIST, 0, 3, 7},
        {"odd chunk over several loads", 0, 0, 3 * kLoad + 1, 3 * kLoad + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto io = openWriter();
        ASSERT_TRUE(io);
        ChunkInfo chunk;
        chunk.id = fourcc('a', 'b', 'c', 'd');
        chunk.size = c.createSize;
        chunk.formType = fourcc('F', 'O', 'R', 'M');
        ASSERT_EQ(io->createChunk(chunk, c.createFlags), MMSYSERR_NOERROR);
        const bool hasForm = c.createFlags != 0;
        // The data offset is 8 for RIFF and LIST too, since their form type is data; just the
        // position differs.
        EXPECT_EQ(chunk.dataOffset, 8u);
        EXPECT_EQ(io->position(), hasForm ? 12u : 8u);
        const auto data = pattern(c.dataBytes);
        ASSERT_EQ(io->write(data.data(), static_cast<std::int32_t>(data.size())), static_cast<std::int32_t>(data.size()));
        ASSERT_EQ(io->ascend(chunk), MMSYSERR_NOERROR);
        const std::uint32_t pad = c.expectField & 1u;
        EXPECT_EQ(chunk.size, c.expectField);
        EXPECT_EQ(io->position(), 8 + c.expectField + pad);
        ASSERT_EQ(io->close(), MMSYSERR_NOERROR);

        const auto bytes = fileBytes();
        ASSERT_EQ(bytes.size(), 8 + c.expectField + pad);
        // createChunk replaced chunk.id for RIFF and LIST, so the expected ids are spelled out
        // here instead of being taken from the object under test.
        const FOURCC id = c.createFlags == MMIO_CREATERIFF   ? fourcc('R', 'I', 'F', 'F')
                          : c.createFlags == MMIO_CREATELIST ? fourcc('L', 'I', 'S', 'T')
                                                             : chunk.id;
        EXPECT_EQ(le32(bytes, 0), id);
        EXPECT_EQ(le32(bytes, 4), c.expectField);
        if (hasForm) {
            EXPECT_EQ(le32(bytes, 8), chunk.formType);
        }
        EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin() + (hasForm ? 12 : 8)));
        if (pad) {
            EXPECT_EQ(bytes.back(), 0);
        }
    }
}

// After each write, the file must hold exactly the whole loads of the total so far. A write that
// fills the buffer to its last byte sends it at once, which is why plain division gives the
// expected count.
TEST_F(BufferedRiffIoTest, bytesReachTheFileOnlyInWholeLoadsWithOneHookRunPerWrite)
{
    // Sizes chosen to fill the buffer exactly, cross it by one, span many loads
    // in one call, and stay inside it.
    const std::int32_t writes[] = {20000, 1, 8191, 8192, 8193, 3, kLoad * 5, 100, 7000, 1094};
    auto io = openWriter();
    ASSERT_TRUE(io);
    int hookRuns = 0;
    io->setLoadHook([&] { ++hookRuns; });
    std::vector<std::uint8_t> expected;
    for (std::int32_t n : writes) {
        SCOPED_TRACE(n);
        const std::uint64_t loadsBefore = expected.size() / kLoad;
        // Seeded with the running total, so neighbouring writes carry different bytes and a swap
        // or overlap would show in the final comparison.
        const auto data = pattern(static_cast<std::size_t>(n), static_cast<std::uint32_t>(expected.size()));
        const int runsBefore = hookRuns;
        ASSERT_EQ(io->write(data.data(), n), n);
        expected.insert(expected.end(), data.begin(), data.end());
        const std::uint64_t loads = expected.size() / kLoad;
        EXPECT_EQ(fileLength(), loads * kLoad);
        EXPECT_EQ(io->bytesOnDisk(), loads * kLoad);
        EXPECT_EQ(io->position(), expected.size());
        // The hook runs once after a write, not once per load: the write of five loads sends them
        // in a single call and still counts as 1.
        EXPECT_EQ(hookRuns - runsBefore, loads > loadsBefore ? 1 : 0);
    }
    ASSERT_EQ(io->close(), MMSYSERR_NOERROR);
    EXPECT_EQ(fileBytes(), expected);
    // The descriptor stays open and is left at the end of what was written.
    EXPECT_EQ(::lseek(fd_, 0, SEEK_CUR), static_cast<off_t>(expected.size()));
}

// The second flush finds a clean buffer, sends nothing and so leaves the hook count at 1.
TEST_F(BufferedRiffIoTest, flushSendsAPartialLoadAndRunsTheHookOnlyWhenBytesWentOut)
{
    auto io = openWriter();
    ASSERT_TRUE(io);
    int hookRuns = 0;
    io->setLoadHook([&] { ++hookRuns; });
    const auto data = pattern(300);
    ASSERT_EQ(io->write(data.data(), 300), 300);
    EXPECT_EQ(fileLength(), 0u);
    ASSERT_EQ(io->flush(), MMSYSERR_NOERROR);
    EXPECT_EQ(fileLength(), 300u);
    EXPECT_EQ(io->bytesOnDisk(), 300u);
    EXPECT_EQ(hookRuns, 1);
    ASSERT_EQ(io->flush(), MMSYSERR_NOERROR);
    EXPECT_EQ(hookRuns, 1);
    // After a flush, loads count from the position the flush left.
    const auto more = pattern(kLoad);
    // The flush moved the buffer's start to 300 and emptied it. Exactly one load of bytes
    // therefore fills it and goes out, ending at 300 + kLoad rather than at a multiple of kLoad.
    ASSERT_EQ(io->write(more.data(), kLoad), static_cast<std::int32_t>(kLoad));
    EXPECT_EQ(fileLength(), 300u + kLoad);
    EXPECT_EQ(hookRuns, 2);
}

// A change of buffer size must lose nothing and must restart the counting of loads at the current
// position.
TEST_F(BufferedRiffIoTest, aBufferSetLargerSendsWhatWasBufferedAndThenLoadsOfItsSize)
{
    // Not a multiple of kLoad, so sending in loads of the old size would give a different file
    // length below.
    constexpr std::uint32_t kBigLoad = 5 * kLoad + 7;
    auto io = openWriter();
    ASSERT_TRUE(io);
    int hookRuns = 0;
    io->setLoadHook([&] { ++hookRuns; });
    std::vector<std::uint8_t> expected = pattern(300);
    ASSERT_EQ(io->write(expected.data(), 300), 300);
    ASSERT_TRUE(io->setBuffer(kBigLoad));
    EXPECT_EQ(fileLength(), 300u) << "what the old buffer held goes out first";
    EXPECT_EQ(hookRuns, 1);
    // A buffer of size zero is refused; the write path divides by the buffer size.
    EXPECT_FALSE(io->setBuffer(0));

    // Loads of the new size count from where the change left the position.
    const auto almost = pattern(kBigLoad - 1, 2);
    // One byte short of the new size, so it stays buffered. The single byte written next fills the
    // buffer and sends the whole load, giving 300 + kBigLoad on disk.
    ASSERT_EQ(io->write(almost.data(), static_cast<std::int32_t>(almost.size())), static_cast<std::int32_t>(almost.size()));
    expected.insert(expected.end(), almost.begin(), almost.end());
    EXPECT_EQ(fileLength(), 300u);
    const auto last = pattern(1, 3);
    ASSERT_EQ(io->write(last.data(), 1), 1);
    expected.insert(expected.end(), last.begin(), last.end());
    EXPECT_EQ(fileLength(), 300u + kBigLoad);
    EXPECT_EQ(hookRuns, 2);
    ASSERT_EQ(io->close(), MMSYSERR_NOERROR);
    EXPECT_EQ(fileBytes(), expected);
}

TEST_F(BufferedRiffIoTest, hookSeesTheBufferClearOfWhatIsOnDisk)
{
    // The hook patches a header field through writeThrough while the tail of the
    // write is buffered; both must survive.
    auto io = openWriter();
    ASSERT_TRUE(io);
    // io owns the hook, so a plain pointer to it is enough inside the lambda.
    BufferedRiffIo* raw = io.get();
    io->setLoadHook([raw] {
        // By the time the hook runs, one load is on disk and the last 500 bytes are the buffer's
        // only content, so this reads kLoad.
        const std::uint32_t onDisk = raw->bytesOnDisk();
        ASSERT_TRUE(raw->writeThrough(0, &onDisk, 4));
    });
    const auto data = pattern(kLoad + 500);
    ASSERT_EQ(io->write(data.data(), static_cast<std::int32_t>(data.size())), static_cast<std::int32_t>(data.size()));
    // Checked before close: the patch has to be in the file already, not waiting in the buffer.
    EXPECT_EQ(le32(fileBytes(), 0), kLoad);
    ASSERT_EQ(io->close(), MMSYSERR_NOERROR);
    auto expected = data;
    std::memcpy(expected.data(), &kLoad, 4);
    EXPECT_EQ(fileBytes(), expected);
}

// The patch covers the last 4 bytes on disk and the first 4 in the buffer. If the buffer kept its
// old bytes there, close would write them over the second half of the patch.
TEST_F(BufferedRiffIoTest, writeThroughIntoTheBufferedRegionIsNotUndoneByTheBuffer)
{
    auto io = openWriter();
    ASSERT_TRUE(io);
    const auto data = pattern(kLoad + 100); // one load on disk, 100 bytes buffered
    ASSERT_EQ(io->write(data.data(), static_cast<std::int32_t>(data.size())), static_cast<std::int32_t>(data.size()));
    const std::uint8_t patch[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Straddles the end of the disk part and the start of the buffer.
    ASSERT_TRUE(io->writeThrough(kLoad - 4, patch, 8));
    // A patch elsewhere must not move the position, or the next write would land in the wrong
    // place.
    EXPECT_EQ(io->position(), kLoad + 100);
    ASSERT_EQ(io->close(), MMSYSERR_NOERROR);
    auto expected = data;
    std::memcpy(expected.data() + kLoad - 4, patch, 8);
    EXPECT_EQ(fileBytes(), expected);
}

TEST_F(BufferedRiffIoTest, patchesInTheHeadGoOutTogetherOrOneByOne)
{
    // The span path needs every byte between the patches written by this object;
    // a file that held bytes before it was opened takes the one-by-one path.
    const std::uint8_t a[4] = {0xA1, 0xA2, 0xA3, 0xA4};
    const std::uint8_t b[4] = {0xB1, 0xB2, 0xB3, 0xB4};
    // Together the first two patches span bytes 4 to 43. The third has no data and a null pointer;
    // it must be skipped and must not lengthen the file to 50.
    const BufferedRiffIo::Patch patches[] = {{4, a, 4}, {40, b, 4}, {50, nullptr, 0}};
    struct Case {
        const char* name;
        std::size_t before;   // bytes in the file before it is opened
        std::size_t written;  // bytes written after opening (at the end)
    };
    // With 44 bytes written, the second patch ends exactly where the buffered data does. With 20,
    // bytes 20 to 39 were not written by this object, so the patches cannot go out as one span. In
    // the last case the head belongs to the old contents, which the object has no copy of.
    const Case cases[] = {
        {"head and a load on disk", 0, kLoad + 10},
        {"head still in the buffer", 0, 44},
        {"head partly on disk", 0, 20},
        {"head written before opening", 2 * kLoad, kLoad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto old = pattern(c.before, 5);
        {
            ASSERT_GE(openFd(O_RDWR | O_CREAT | O_TRUNC), 0);
            // This write leaves the descriptor's offset behind the old bytes. The object takes its
            // starting position from there, so what it writes is appended.
            ASSERT_EQ(::write(fd_, old.data(), old.size()), static_cast<ssize_t>(old.size()));
        }
        auto io = BufferedRiffIo::open(fd_, MMIO_WRITE);
        ASSERT_TRUE(io);
        const auto data = pattern(c.written, 6);
        ASSERT_EQ(io->write(data.data(), static_cast<std::int32_t>(data.size())), static_cast<std::int32_t>(data.size()));
        if (c.written == 20) { // bytes 0..19 on disk, the patches beyond the end
            ASSERT_EQ(io->flush(), MMSYSERR_NOERROR);
        }
        ASSERT_TRUE(io->writeThrough(patches, std::size(patches)));
        ASSERT_EQ(io->close(), MMSYSERR_NOERROR);

        auto expected = old;
        expected.insert(expected.end(), data.begin(), data.end());
        // For the 20-byte case this adds zeros up to 44, matching the gap that a file shows when
        // it is written beyond its end.
        expected.resize(std::max<std::size_t>(expected.size(), 44));
        std::memcpy(expected.data() + 4, a, 4);
        std::memcpy(expected.data() + 40, b, 4);
        EXPECT_EQ(fileBytes(), expected);
    }

    // A head rewritten by a write that sent it out whole is what a span is made of.
    auto io = openWriter();
    ASSERT_TRUE(io);
    const auto first = pattern(44, 7);
    ASSERT_EQ(io->write(first.data(), 44), 44);
    ASSERT_EQ(io->seek(0, SEEK_SET), 0);
    const auto second = pattern(kLoad + 10, 8);
    ASSERT_EQ(io->write(second.data(), static_cast<std::int32_t>(second.size())), static_cast<std::int32_t>(second.size()));
    // The bytes between the patches, 8 to 39, must come from the second write. A mirror still
    // holding the first write's head would put the older bytes back into the file.
    ASSERT_TRUE(io->writeThrough(patches, std::size(patches)));
    ASSERT_EQ(io->close(), MMSYSERR_NOERROR);
    auto expected = second;
    std::memcpy(expected.data() + 4, a, 4);
    std::memcpy(expected.data() + 40, b, 4);
    EXPECT_EQ(fileBytes(), expected);
}

// Writes RIFF(TEST){ "one" (odd), LIST(INFO){ "two" }, "big" (over loads) } and
// then a second RIFF(OTHR) after it.
void writeNestedFile(BufferedRiffIo& io, std::vector<std::uint8_t>& one, std::vector<std::uint8_t>& big)
{
    one = pattern(7, 2);
    big = pattern(3 * kLoad + 11, 3);
    // The resulting offsets: form type TEST at 8, "one" header at 12 with data at 20 and pad at
    // 27, LIST header at 28 with INFO at 36, "two" header at 40 with data at 48, "big" header at
    // 50 with data at 58. The id and size start as zero because createChunk sets the id and ascend
    // the size.
    ChunkInfo riff{0, 0, fourcc('T', 'E', 'S', 'T'), 0, 0};
    ASSERT_EQ(io.createChunk(riff, MMIO_CREATERIFF), MMSYSERR_NOERROR);
    ChunkInfo c{fourcc('o', 'n', 'e', ' '), 0, 0, 0, 0};
    ASSERT_EQ(io.createChunk(c, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(io.write(one.data(), 7), 7);
    ASSERT_EQ(io.ascend(c), MMSYSERR_NOERROR);
    ChunkInfo list{0, 0, fourcc('I', 'N', 'F', 'O'), 0, 0};
    ASSERT_EQ(io.createChunk(list, MMIO_CREATELIST), MMSYSERR_NOERROR);
    ChunkInfo two{fourcc('t', 'w', 'o', ' '), 0, 0, 0, 0};
    ASSERT_EQ(io.createChunk(two, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(io.write("xy", 2), 2);
    ASSERT_EQ(io.ascend(two), MMSYSERR_NOERROR);
    // "two" was ascended just before, so the position is 50 and the LIST gets size 50 - 36 = 14.
    // Ascending the LIST first would leave out the end of its child.
    ASSERT_EQ(io.ascend(list), MMSYSERR_NOERROR);
    ChunkInfo b{fourcc('b', 'i', 'g', ' '), 0, 0, 0, 0};
    ASSERT_EQ(io.createChunk(b, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(io.write(big.data(), static_cast<std::int32_t>(big.size())), static_cast<std::int32_t>(big.size()));
    ASSERT_EQ(io.ascend(b), MMSYSERR_NOERROR);
    // Ascended before the second RIFF is created, as otherwise the first one's size would take in
    // the second.
    ASSERT_EQ(io.ascend(riff), MMSYSERR_NOERROR);
    ChunkInfo other{0, 0, fourcc('O', 'T', 'H', 'R'), 0, 0};
    ASSERT_EQ(io.createChunk(other, MMIO_CREATERIFF), MMSYSERR_NOERROR);
    ChunkInfo tail{fourcc('t', 'a', 'i', 'l'), 0, 0, 0, 0};
    ASSERT_EQ(io.createChunk(tail, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(io.write("z", 1), 1);
    ASSERT_EQ(io.ascend(tail), MMSYSERR_NOERROR);
    ASSERT_EQ(io.ascend(other), MMSYSERR_NOERROR);
}

TEST_F(BufferedRiffIoTest, descendFindsChunksByIdAndFormTypeWithinTheirParent)
{
    std::vector<std::uint8_t> one, big;
    {
        // The inner scope destroys the writer, which sends the last partial load before the reader
        // opens the file.
        auto io = openWriter();
        ASSERT_TRUE(io);
        writeNestedFile(*io, one, big);
    }
    auto io = openReader();
    ASSERT_TRUE(io);

    ChunkInfo other{0, 0, fourcc('O', 'T', 'H', 'R'), 0, 0};
    // The first RIFF has the right id but the form type TEST, so the search jumps over its whole
    // data to the second.
    ASSERT_EQ(io->descend(other, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR); // skips the first RIFF
    ChunkInfo tail{fourcc('t', 'a', 'i', 'l'), 0, 0, 0, 0};
    ASSERT_EQ(io->descend(tail, &other, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    EXPECT_EQ(tail.size, 1u);

    ASSERT_EQ(io->seek(0, SEEK_SET), 0);
    ChunkInfo riff{0, 0, fourcc('T', 'E', 'S', 'T'), 0, 0};
    ASSERT_EQ(io->descend(riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
    EXPECT_EQ(riff.dataOffset, 8u);
    EXPECT_EQ(io->position(), 12u); // after the form type

    // Plain descent takes whatever chunk comes next.
    ChunkInfo next;
    ASSERT_EQ(io->descend(next, &riff, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(next.id, fourcc('o', 'n', 'e', ' '));
    EXPECT_EQ(next.size, 7u);
    std::vector<std::uint8_t> got(7);
    ASSERT_EQ(io->read(got.data(), 7), 7);
    EXPECT_EQ(got, one);
    // Data at 20, size 7 and one pad byte lead to 28, where the LIST header begins.
    ASSERT_EQ(io->ascend(next), MMSYSERR_NOERROR); // past the pad byte

    ChunkInfo list{0, 0, fourcc('I', 'N', 'F', 'O'), 0, 0};
    ASSERT_EQ(io->descend(list, &riff, MMIO_FINDLIST), MMSYSERR_NOERROR);
    ChunkInfo notInList{fourcc('b', 'i', 'g', ' '), 0, 0, 0, 0};
    // The LIST's data ends at 36 + 14 = 50. After "two" the search stands at 50, and another
    // header would end at 58, beyond the parent, although "big" does start there.
    EXPECT_EQ(io->descend(notInList, &list, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);

    // A search goes forward from the current position, and a failed one leaves it moved. Going
    // back to 12, just behind the form type, starts again at the first child.
    ASSERT_EQ(io->seek(riff.dataOffset + 4, SEEK_SET), riff.dataOffset + 4);
    ChunkInfo b{fourcc('b', 'i', 'g', ' '), 0, 0, 0, 0};
    ASSERT_EQ(io->descend(b, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    EXPECT_EQ(b.size, big.size());
    got.assign(big.size(), 0);
    ASSERT_EQ(io->read(got.data(), static_cast<std::int32_t>(got.size())), static_cast<std::int32_t>(got.size()));
    EXPECT_EQ(got, big);

    // The second RIFF's chunk lies outside the first.
    ASSERT_EQ(io->seek(riff.dataOffset + 4, SEEK_SET), riff.dataOffset + 4);
    ChunkInfo outside{fourcc('t', 'a', 'i', 'l'), 0, 0, 0, 0};
    EXPECT_EQ(io->descend(outside, &riff, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
    ChunkInfo missingForm{0, 0, fourcc('N', 'O', 'N', 'E'), 0, 0};
    ASSERT_EQ(io->seek(0, SEEK_SET), 0);
    // Both RIFFs are passed over, then no full header can be read at the end of the file, which
    // counts as not found.
    EXPECT_EQ(io->descend(missingForm, nullptr, MMIO_FINDRIFF), MMIOERR_CHUNKNOTFOUND);
}

// The file ends 333 bytes into a load, so reads at its end meet a load that is only partly filled.
TEST_F(BufferedRiffIoTest, readsAndSeeksAnywhereInTheFile)
{
    const auto data = pattern(5 * kLoad + 333);
    {
        auto io = openWriter();
        ASSERT_TRUE(io);
        ASSERT_EQ(io->write(data.data(), static_cast<std::int32_t>(data.size())), static_cast<std::int32_t>(data.size()));
    }
    auto io = openReader();
    ASSERT_TRUE(io);
    struct Step {
        std::int64_t offset;
        int origin;
        std::int32_t count;
    };
    const std::int64_t length = static_cast<std::int64_t>(data.size());
    // The steps run in order on one object, and the SEEK_CUR step depends on the one before it.
    // That one ends at kLoad + 5, so going back 3 starts a read of three loads at kLoad + 2. The
    // step from the end asks for 1000 bytes and gets 100.
    const Step steps[] = {
        {0, SEEK_SET, 10},           {kLoad - 5, SEEK_SET, 10}, // across a load
        {-3, SEEK_CUR, 3 * kLoad},   // large, straight into the caller's memory
        {-100, SEEK_END, 1000},      // short at the end
        {100, SEEK_SET, 1},          {0, SEEK_END, 10}, // nothing at the end
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.offset);
        // The base is worked out before seek is called, since seek changes the position that
        // SEEK_CUR counts from.
        const std::int64_t base = s.origin == SEEK_SET ? 0 : s.origin == SEEK_END ? length : io->position();
        const std::int64_t at = base + s.offset;
        ASSERT_EQ(io->seek(s.offset, s.origin), at);
        std::vector<std::uint8_t> got(static_cast<std::size_t>(s.count));
        const std::int64_t expect = std::min<std::int64_t>(s.count, length - at);
        ASSERT_EQ(io->read(got.data(), s.count), expect);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + expect, data.begin() + at));
        EXPECT_EQ(io->position(), at + expect);
    }
    EXPECT_EQ(io->seek(-1, SEEK_SET), -1);
    // This is one more than the largest allowed position, 0xFFFFFFFF.
    EXPECT_EQ(io->seek(0x100000000LL, SEEK_SET), -1); // positions are 32-bit
    EXPECT_EQ(io->seek(0, 99), -1);
}

TEST_F(BufferedRiffIoTest, openRefusesUnusableFlagsAndDescriptors)
{
    ASSERT_GE(openFd(O_RDONLY | O_CREAT), 0);
    struct Case {
        const char* name;
        int fd;
        std::uint32_t flags;
    };
    // The number 1000 works as a closed descriptor as long as the test process has not opened that
    // many.
    const Case cases[] = {
        {"no descriptor", -1, MMIO_WRITE},
        {"closed descriptor", 1000, MMIO_WRITE},
        {"write and read-write together", fd_, MMIO_WRITE | MMIO_READWRITE},
        {"unknown flag", fd_, MMIO_READ | 0x8000},
        {"writing through a read-only descriptor", fd_, MMIO_ALLOCBUF | MMIO_WRITE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as success, so the check below shows that open really stored an error.
        MMRESULT error = MMSYSERR_NOERROR;
        EXPECT_EQ(BufferedRiffIo::open(c.fd, c.flags, &error), nullptr);
        EXPECT_EQ(error, MMIOERR_CANNOTOPEN);
    }
}

// Bad arguments and wrong modes give -1 or an error code, while writing zero bytes to an open
// writer succeeds with 0. The refused calls leave the file empty, which the reader part depends
// on.
TEST_F(BufferedRiffIoTest, operationsOutsideTheOpenModeOrAfterCloseFail)
{
    auto writer = openWriter();
    ASSERT_TRUE(writer);
    char byte = 0;
    EXPECT_EQ(writer->read(&byte, 1), -1);
    EXPECT_EQ(writer->write(&byte, -1), -1);
    EXPECT_EQ(writer->write(nullptr, 1), -1);
    EXPECT_EQ(writer->write(&byte, 0), 0);
    ChunkInfo chunk;
    EXPECT_EQ(writer->descend(chunk, nullptr, 0), MMIOERR_CANNOTREAD);
    ASSERT_EQ(writer->close(), MMSYSERR_NOERROR);
    EXPECT_EQ(writer->write(&byte, 1), -1);
    EXPECT_EQ(writer->createChunk(chunk, 0), MMIOERR_CANNOTWRITE);
    EXPECT_EQ(writer->flush(), MMIOERR_CANNOTWRITE);

    // Opening the reader closes the writer's descriptor, so the writer had to be closed before
    // this point.
    auto reader = openReader();
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->write(&byte, 1), -1);
    EXPECT_EQ(reader->createChunk(chunk, 0), MMIOERR_CANNOTWRITE);
    // The end of an empty file is not an error: read gives 0, and descend, unable to get a header,
    // reports that no chunk was found.
    EXPECT_EQ(reader->read(&byte, 1), 0);
    EXPECT_EQ(reader->descend(chunk, nullptr, 0), MMIOERR_CHUNKNOTFOUND);
}

// From 0xFFFFFFF0, 32 bytes would end at 0x100000010, above the 32-bit limit. The write is refused
// before anything is buffered, so the position stays; writeThrough keeps to the same limit.
TEST_F(BufferedRiffIoTest, writePastFourGibibytesFails)
{
    auto io = openWriter();
    ASSERT_TRUE(io);
    ASSERT_EQ(io->seek(0xFFFFFFF0LL, SEEK_SET), 0xFFFFFFF0LL);
    const auto data = pattern(32);
    EXPECT_EQ(io->write(data.data(), 32), -1);
    EXPECT_EQ(io->position(), 0xFFFFFFF0u);
    EXPECT_FALSE(io->writeThrough(0xFFFFFFF0u, data.data(), 32));
}

TEST_F(BufferedRiffIoTest, failedLoadKeepsPositionAndEarlierBufferedBytes)
{
    // The file may not grow past two loads: the write that would take it further
    // fails, the bytes buffered before it still go out later.
    auto io = openWriter();
    ASSERT_TRUE(io);
    const auto head = pattern(8000);
    const auto tail = pattern(100, 4);
    {
        // Covers the close as well: the 8100 bytes that remain fit under the limit, so close
        // succeeds while the limit still holds.
        const FileSizeLimit limit(2 * kLoad);
        ASSERT_EQ(io->write(head.data(), 8000), 8000);
        const auto big = pattern(20000, 9);
        // Sending this would take the file to 28000 bytes. The buffer is changed only after a
        // successful send, so the first 8000 bytes stay buffered and the position stays at 8000.
        EXPECT_EQ(io->write(big.data(), 20000), -1);
        EXPECT_EQ(io->position(), 8000u);
        // Takes the place the failed write would have had, directly behind the first 8000 bytes.
        EXPECT_EQ(io->write(tail.data(), 100), 100);
        EXPECT_EQ(io->close(), MMSYSERR_NOERROR);
    }
    const auto bytes = fileBytes();
    ASSERT_GE(bytes.size(), 8100u);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.begin() + 8000));
}

TEST_F(BufferedRiffIoTest, failedLoadLeavesTheFileAsItWasAndSaysWhy)
{
    // As on a full disk: part of the load reaches the file before the write
    // fails. That part is taken off again, so nothing but whole writes remain.
    auto io = openWriter();
    ASSERT_TRUE(io);
    EXPECT_EQ(io->lastError(), 0);
    // Exactly three loads, so the buffer is empty afterwards and the failed write starts right at
    // the end of the file.
    const auto first = pattern(3 * kLoad, 2);
    ASSERT_EQ(io->write(first.data(), static_cast<std::int32_t>(first.size())), static_cast<std::int32_t>(first.size()));
    {
        // Leaves room for 5000 bytes of the next write. They reach the file, the attempt to go on
        // fails with EFBIG, and the file is then cut back to the known length of three loads.
        const FileSizeLimit limit(3 * kLoad + 5000);
        const auto big = pattern(20000, 9);
        EXPECT_EQ(io->write(big.data(), 20000), -1);
        EXPECT_EQ(io->lastError(), EFBIG);
        EXPECT_EQ(fileLength(), 3u * kLoad) << "bytes of the failed write were left in the file";
        EXPECT_EQ(io->bytesOnDisk(), 3u * kLoad);
        EXPECT_EQ(io->flush(), MMSYSERR_NOERROR); // nothing was buffered before the failed write
    }
    // The position is still three loads, so this data follows the first without a gap. The exact
    // length checked below would reveal both a hole and leftovers of the failed write.
    const auto tail = pattern(kLoad + 10, 4);
    EXPECT_EQ(io->write(tail.data(), static_cast<std::int32_t>(tail.size())), static_cast<std::int32_t>(tail.size()));
    EXPECT_EQ(io->close(), MMSYSERR_NOERROR);
    const auto bytes = fileBytes();
    ASSERT_EQ(bytes.size(), first.size() + tail.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), bytes.begin()));
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.begin() + static_cast<std::ptrdiff_t>(first.size())));
}

} // namespace
