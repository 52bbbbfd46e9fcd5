// CRiffFile against real files, written through the capture control's sequence
// and checked byte by byte and with an independent WAV reader (libsndfile).

#include "capture/riff/RiffFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using riffio::fourcc;

namespace {

// Records WAV files through CRiffFile and inspects them with plain system calls and libsndfile, so
// that writer errors are not hidden by its own reader. The usual order is Open, a "fmt " chunk
// that is written and left by Ascend, then an open "data" chunk that takes audio until Ascend and
// Close fix the final sizes. Several tests look at the file in the middle of that sequence, where
// the buffer decides what has reached the disk and the header sizes must describe just that part.
// Each test works in its own temporary folder.
constexpr std::uint32_t kCaptureMode = CRiffFile::modeCreate | CRiffFile::modeWrite | CRiffFile::shareExclusive;
// The form type that Open writes into a new file and demands from an existing one.
constexpr riffio::FOURCC kWave = fourcc('W', 'A', 'V', 'E');

// Fields stand in the order of the chunk's record. They are signed, so tests can hand over
// senseless values such as a rate of -1.
struct Format {
    std::int16_t tag = 1;
    std::int16_t channels = 1;
    std::int32_t samplesPerSec = 8000;
    std::int32_t avgBytesPerSec = 8000;
    std::int16_t blockAlign = 1;
    std::int16_t bitsPerSample = 8;
};
constexpr Format kMono8{1, 1, 8000, 8000, 1, 8};
// The numbers agree with each other: 2 channels of 16 bits make 4 bytes a frame, and 44100 * 4 =
// 176400. The frame counts expected from libsndfile depend on that.
constexpr Format kStereo16{1, 2, 44100, 176400, 4, 16};

// Builds the record byte by byte at fixed offsets, low byte first, instead of copying the struct.
// The expected bytes thus depend on neither struct padding nor the machine's byte order.
std::vector<std::uint8_t> fmtRecord(const Format& f)
{
    std::vector<std::uint8_t> r(16);
    auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            r[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    // Going through the unsigned type of the same width keeps the bit pattern of negative values:
    // -1 in 16 bits is FF FF.
    put(0, static_cast<std::uint16_t>(f.tag), 2);
    put(2, static_cast<std::uint16_t>(f.channels), 2);
    put(4, static_cast<std::uint32_t>(f.samplesPerSec), 4);
    put(8, static_cast<std::uint32_t>(f.avgBytesPerSec), 4);
    put(12, static_cast<std::uint16_t>(f.blockAlign), 2);
    put(14, static_cast<std::uint16_t>(f.bitsPerSample), 2);
    return r;
}

std::vector<std::uint8_t> audio(std::size_t n)
{
    std::vector<std::uint8_t> v(n);
    // The first term alone would repeat every 256 bytes, so the second shifts each block of 256 by
    // 11: byte 0 is 5 and byte 256 is 16. Audio written at a wrong offset by a whole block
    // therefore still shows as a difference.
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>((i * 37 + (i >> 8) * 11 + 5) & 0xFF);
    return v;
}

// The capture control's start: Open, "fmt " chunk with its 16 bytes, "data" chunk.
::testing::AssertionResult startLog(CRiffFile& riff, const std::string& path, const Format& f)
{
    // Each step reports its own failure text, which the caller's ASSERT_TRUE prints. Returning at
    // the first failure keeps later steps from hiding it.
    if (!riff.Open(path, kCaptureMode, kWave))
        return ::testing::AssertionFailure() << "Open failed";
    const auto fmt = fmtRecord(f);
    if (!riff.CreateChunk(fourcc('f', 'm', 't', ' '), 16))
        return ::testing::AssertionFailure() << "fmt chunk not created";
    if (riff.Write(fmt.data(), 16) != 16)
        return ::testing::AssertionFailure() << "fmt record not written";
    // Leaves the "fmt " chunk, so that "data" becomes its neighbour and not a chunk inside it.
    riff.Ascend();
    // The size is not known when recording starts, so 0 stands in the header until the sizes are
    // brought up to date. On success the chunk is still open and the caller's writes go into it.
    if (!riff.CreateChunk(fourcc('d', 'a', 't', 'a'), 0))
        return ::testing::AssertionFailure() << "data chunk not created";
    return ::testing::AssertionSuccess();
}

// Appends `data` in pieces of the given sizes, repeated until all of it is written.
::testing::AssertionResult appendAudio(CRiffFile& riff, const std::vector<std::uint8_t>& data,
                                       const std::vector<std::size_t>& pieces)
{
    std::size_t done = 0;
    for (std::size_t i = 0; done < data.size(); ++i) {
        // Cycles through the sizes and cuts the last piece to what is left: 50000 bytes in pieces
        // of 20000 go out as 20000, 20000 and 10000. The list must not be empty and needs a size
        // above zero, or the loop could not advance. Empty data writes nothing and succeeds.
        const std::size_t n = std::min(pieces[i % pieces.size()], data.size() - done);
        if (riff.Write(data.data() + done, static_cast<std::int32_t>(n)) != static_cast<std::int32_t>(n))
            return ::testing::AssertionFailure() << "Write of " << n << " at " << done << " failed";
        done += n;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult writeLog(const std::string& path, const Format& f, const std::vector<std::uint8_t>& data,
                                    const std::vector<std::size_t>& pieces = {20000})
{
    CRiffFile riff;
    if (auto started = startLog(riff, path, f); !started)
        return started;
    if (auto appended = appendAudio(riff, data, pieces); !appended)
        return appended;
    // Ascend closes the "data" chunk, with its pad byte and size; Close then completes the outer
    // RIFF chunk, for which no separate Ascend is needed.
    riff.Ascend();
    riff.Close();
    return ::testing::AssertionSuccess();
}

// Reads through a descriptor of its own and so sees what CRiffFile has handed to the system, not
// what it still buffers. An unreadable file and an empty one both give an empty vector, which the
// size checks in the callers catch.
std::vector<std::uint8_t> fileBytes(const std::string& path)
{
    std::vector<std::uint8_t> b;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return b;
    struct stat st {};
    ::fstat(fd, &st);
    b.resize(static_cast<std::size_t>(st.st_size));
    // A short read clears the result, so a partly filled buffer is never compared as if it were
    // the file.
    if (::pread(fd, b.data(), b.size(), 0) != static_cast<ssize_t>(b.size()))
        b.clear();
    ::close(fd);
    return b;
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    // at() throws when the file is too short, so a truncated header ends the test instead of
    // reading past the vector.
    return static_cast<std::uint32_t>(b.at(at)) | static_cast<std::uint32_t>(b.at(at + 1)) << 8 |
           static_cast<std::uint32_t>(b.at(at + 2)) << 16 | static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}

// The ASSERTs leave just this helper; the calling test continues after a failure and then reports
// it.
void writeRawFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// What libsndfile makes of the file: its format and the raw audio bytes of the
// whole frames it reads.
struct SndfileView {
    // Tells a file that libsndfile refused from one it opened and found empty, since both leave
    // audio without bytes.
    bool opened = false;
    SF_INFO info{};
    std::vector<std::uint8_t> audio;
};

SndfileView readWithSndfile(const std::string& path)
{
    SndfileView v;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &v.info);
    if (!f)
        return v;
    v.opened = true;
    // One byte a sample for unsigned 8-bit audio and two for anything else, which covers the two
    // formats the tests read back. Stereo 16-bit gives 4.
    const int frameBytes = v.info.channels * ((v.info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_U8 ? 1 : 2);
    v.audio.resize(static_cast<std::size_t>(v.info.frames) * static_cast<std::size_t>(frameBytes));
    // Cuts the buffer to the bytes really delivered, so comparisons do not run into the zeros it
    // was filled with.
    v.audio.resize(static_cast<std::size_t>(sf_read_raw(f, v.audio.data(), static_cast<sf_count_t>(v.audio.size()))));
    sf_close(f);
    return v;
}

class RiffFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = folder_.path().string();
        path_ = dir_ + "/log.wav";
    }

    // The test library makes a new fixture object for each test, so each one gets a fresh folder
    // and may reuse the name log.wav.
    const testsupport::TempFolder folder_{"riff-file-test"};
    std::string dir_;
    std::string path_;
};

// The layout after a normal close, for counts around the pad byte and the loads.
TEST_F(RiffFileTest, closedLogHasTheWaveLayoutWithExactSizes)
{
    struct Case {
        const char* name;
        Format format;
        std::size_t n;
        std::vector<std::size_t> pieces;
    };
    // 8192 is the size of one load of the buffer. The header takes 44 bytes, so 8148 bytes of
    // audio end the file right at a load's edge. The mixed pieces around 8192 cross that edge at
    // changing places.
    const Case cases[] = {
        {"no audio", kMono8, 0, {20000}},
        {"one byte", kMono8, 1, {20000}},
        {"odd count", kMono8, 1001, {20000}},
        {"header and audio fill one load exactly", kMono8, 8192 - 44, {20000}},
        {"many loads, odd pieces", kMono8, 300001, {20000, 1, 8191, 8192, 8193}},
        {"stereo 16-bit, many loads", kStereo16, 400000, {20000, 1, 8191, 8192, 8193}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto data = audio(c.n);
        ASSERT_TRUE(writeLog(path_, c.format, data, c.pieces));

        const auto b = fileBytes(path_);
        // RIFF chunks start at even offsets, so audio of odd length gets one zero byte behind it.
        // With 1001 bytes the file has 1046, the RIFF size is 1038 and counts the pad, and the
        // data size is 1001 and does not.
        const std::size_t pad = c.n & 1;
        ASSERT_EQ(b.size(), 44 + c.n + pad);
        EXPECT_EQ(le32(b, 0), fourcc('R', 'I', 'F', 'F'));
        // The 36 are the form type (4), the "fmt " header and record (8 + 16) and the "data"
        // header (8). The first 8 bytes of the file are not counted.
        EXPECT_EQ(le32(b, 4), 36 + c.n + pad);
        EXPECT_EQ(le32(b, 8), kWave);
        EXPECT_EQ(le32(b, 12), fourcc('f', 'm', 't', ' '));
        EXPECT_EQ(le32(b, 16), 16u);
        EXPECT_TRUE(std::equal(b.begin() + 20, b.begin() + 36, fmtRecord(c.format).begin()));
        EXPECT_EQ(le32(b, 36), fourcc('d', 'a', 't', 'a'));
        EXPECT_EQ(le32(b, 40), c.n);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), b.begin() + 44));
        if (pad) {
            EXPECT_EQ(b.back(), 0);
        }

        const SndfileView v = readWithSndfile(path_);
        ASSERT_TRUE(v.opened) << sf_strerror(nullptr);
        EXPECT_EQ(v.info.channels, c.format.channels);
        EXPECT_EQ(v.info.samplerate, c.format.samplesPerSec);
        // libsndfile counts frames, so 400000 bytes of 4-byte frames are 100000.
        EXPECT_EQ(v.info.frames, static_cast<sf_count_t>(c.n / c.format.blockAlign));
        EXPECT_TRUE(std::equal(v.audio.begin(), v.audio.end(), data.begin()));
    }
}

TEST_F(RiffFileTest, existingLongerFileIsTruncatedAndRewritten)
{
    // The filler 0xEE and the much longer old file make leftovers visible: anything beyond 44 + 10
    // bytes would come from the old contents.
    writeRawFile(path_, std::vector<std::uint8_t>(100000, 0xEE));
    const auto data = audio(10);
    ASSERT_TRUE(writeLog(path_, kMono8, data));
    const auto b = fileBytes(path_);
    ASSERT_EQ(b.size(), 54u);
    EXPECT_EQ(le32(b, 4), 46u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), b.begin() + 44));
}

TEST_F(RiffFileTest, inconsistentFormatIsWrittenAsGiven)
{
    // No field fits another. CRiffFile must store the record without correcting it, and 3 bytes of
    // audio plus the pad give 48. libsndfile is left out, since such a format need not be
    // readable.
    const Format odd{2, 0, -1, 12345, 7, 3};
    ASSERT_TRUE(writeLog(path_, odd, audio(3)));
    const auto b = fileBytes(path_);
    ASSERT_EQ(b.size(), 48u);
    EXPECT_TRUE(std::equal(b.begin() + 20, b.begin() + 36, fmtRecord(odd).begin()));
}

TEST_F(RiffFileTest, openFailsWithoutTouchingAnythingItWasNotAskedFor)
{
    const std::vector<std::uint8_t> original = audio(5000);
    const std::string existing = dir_ + "/existing.wav";
    writeRawFile(existing, original);
    const std::string notRiff = dir_ + "/not-riff.wav";
    writeRawFile(notRiff, std::vector<std::uint8_t>(100, 'x'));
    // Opening a FIFO for writing normally waits for a reader, so this case would hang the test if
    // Open did not avoid that.
    const std::string fifo = dir_ + "/fifo.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    const std::string otherForm = dir_ + "/other-form.riff";
    {
        // A complete RIFF file whose form type is not WAVE, closed before the cases run, so that
        // it is refused for its type and not for a lock.
        CRiffFile riff;
        ASSERT_TRUE(riff.Open(otherForm, kCaptureMode, fourcc('A', 'V', 'I', ' ')));
        riff.Close();
    }
    struct Case {
        const char* name;
        std::string path;
        std::uint32_t mode;
    };
    const Case cases[] = {
        {"missing folder", dir_ + "/no/such/folder/log.wav", kCaptureMode},
        {"empty path", "", kCaptureMode},
        {"a folder", dir_, kCaptureMode},
        {"a folder, for reading", dir_, CRiffFile::modeRead},
        {"a FIFO", fifo, kCaptureMode},
        {"reading with create does not truncate", existing, CRiffFile::modeRead | CRiffFile::modeCreate},
        {"read-write is refused", existing, CRiffFile::modeCreate | CRiffFile::modeReadWrite},
        {"read-write does not create", dir_ + "/new.wav", CRiffFile::modeCreate | CRiffFile::modeReadWrite},
        {"unknown access", existing, CRiffFile::modeCreate | 3u},
        {"reading a missing file", dir_ + "/missing.wav", CRiffFile::modeRead},
        {"reading a file that is not RIFF", notRiff, CRiffFile::modeRead},
        {"reading another form type", otherForm, CRiffFile::modeRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRiffFile riff;
        EXPECT_FALSE(riff.Open(c.path, c.mode, kWave));
        EXPECT_FALSE(riff.IsOpen());
        // After a failed Open the object must behave like one never opened: writes give -1, no
        // chunk can be created, and Close has no effect.
        EXPECT_EQ(riff.Write("x", 1), -1);
        EXPECT_FALSE(riff.CreateChunk(fourcc('d', 'a', 't', 'a'), 0));
        riff.Close();
    }
    // Several cases pass modeCreate with this file, so its unchanged bytes show that the access
    // mode is checked before anything is truncated.
    EXPECT_EQ(fileBytes(existing), original);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/new.wav"));
}

TEST_F(RiffFileTest, aSymbolicLinkAtTheNameIsNeverWrittenThrough)
{
    const std::vector<std::uint8_t> original = audio(3000);
    const std::string target = dir_ + "/someone-elses-file";
    writeRawFile(target, original);
    const std::string dangling = dir_ + "/dangling.wav";
    const std::string linked = dir_ + "/linked.wav";
    ASSERT_EQ(::symlink(target.c_str(), linked.c_str()), 0);
    // This link has no target. A create that follows links would make the target, which is checked
    // at the end.
    ASSERT_EQ(::symlink((dir_ + "/would-be-created").c_str(), dangling.c_str()), 0);
    for (const std::string& path : {linked, dangling}) {
        SCOPED_TRACE(path);
        CRiffFile riff;
        EXPECT_FALSE(riff.Open(path, kCaptureMode, kWave));
        EXPECT_FALSE(riff.IsOpen());
        // is_symlink looks at the link itself, so this proves that the name was neither replaced
        // by a regular file nor removed.
        EXPECT_TRUE(std::filesystem::is_symlink(path));
    }
    EXPECT_EQ(fileBytes(target), original);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/would-be-created"));
}

TEST_F(RiffFileTest, logBeingRecordedCannotBeOpenedAgainNorTruncated)
{
    CRiffFile first;
    ASSERT_TRUE(startLog(first, path_, kMono8));
    const auto data = audio(50000);
    ASSERT_TRUE(appendAudio(first, data, {20000}));
    // Puts the buffered rest on disk, so before holds 44 + 50000 bytes and can serve as a fixed
    // picture while the other opens are tried.
    ASSERT_TRUE(first.Flush());
    const auto before = fileBytes(path_);
    ASSERT_EQ(before.size(), 50044u);

    const std::uint32_t modes[] = {kCaptureMode, CRiffFile::modeRead, CRiffFile::modeRead | CRiffFile::shareDenyWrite,
                                   CRiffFile::modeCreate | CRiffFile::modeWrite};
    for (std::uint32_t mode : modes) {
        SCOPED_TRACE(mode);
        CRiffFile second;
        // Modes without an explicit share flag are refused too. For the creating modes the lock
        // must be obtained before truncation, or the comparison after it would find an emptied
        // file.
        EXPECT_FALSE(second.Open(path_, mode, kWave));
        EXPECT_EQ(fileBytes(path_), before);
    }
    first.Ascend();
    first.Close();
    const SndfileView v = readWithSndfile(path_);
    // The refused attempts must not have disturbed the first writer either: it finishes normally
    // and keeps its 50000 frames.
    EXPECT_EQ(v.info.frames, 50000);

    // A reader that takes no lock may look at it, and the lock goes with Close.
    CRiffFile reader;
    EXPECT_TRUE(reader.Open(path_, CRiffFile::modeRead | CRiffFile::shareDenyNone, kWave));
    CRiffFile again;
    // The first reader is still open here and took no lock, so this one can have the default lock.
    EXPECT_TRUE(again.Open(path_, CRiffFile::modeRead, kWave));
}

TEST_F(RiffFileTest, fileLockedByAnotherProgramIsNotTruncated)
{
    const std::vector<std::uint8_t> original = audio(3000);
    writeRawFile(path_, original);
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // flock belongs to the open descriptor and not to the process, so this second descriptor
    // conflicts with CRiffFile just as another program would. A shared lock is enough to keep a
    // writer out.
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    CRiffFile riff;
    EXPECT_FALSE(riff.Open(path_, kCaptureMode, kWave));
    // Giving up exclusive sharing does not help: a mode that truncates still needs the file free
    // of locks.
    EXPECT_FALSE(riff.Open(path_, CRiffFile::modeCreate | CRiffFile::modeWrite | CRiffFile::shareDenyNone, kWave));
    EXPECT_EQ(fileBytes(path_), original);
    ::close(fd);
    // The same object works again after two refusals, once the descriptor and with it the lock is
    // gone.
    EXPECT_TRUE(riff.Open(path_, kCaptureMode, kWave));
}

TEST_F(RiffFileTest, openWriterIsNotReopened)
{
    CRiffFile riff;
    ASSERT_TRUE(startLog(riff, path_, kMono8));
    const std::string other = dir_ + "/other.wav";
    // An object that is already open refuses a second Open before it creates the other file, and
    // its own chunk stays open: the two bytes written next still land in the first log, 44 + 2 =
    // 46.
    EXPECT_FALSE(riff.Open(other, kCaptureMode, kWave));
    EXPECT_FALSE(std::filesystem::exists(other));
    EXPECT_EQ(riff.Write("ab", 2), 2);
    riff.Ascend();
    riff.Close();
    EXPECT_EQ(fileBytes(path_).size(), 46u);
}

TEST_F(RiffFileTest, logReadsBackThroughFindChunkAndRead)
{
    const auto data = audio(30001);
    ASSERT_TRUE(writeLog(path_, kStereo16, data, {8191}));
    CRiffFile riff;
    ASSERT_TRUE(riff.Open(path_, CRiffFile::modeRead, kWave));
    EXPECT_NE(riff.Ascend(), riffio::MMSYSERR_NOERROR); // nothing entered yet: stays put
    EXPECT_EQ(riff.Write("x", 1), -1);
    EXPECT_FALSE(riff.CreateChunk(fourcc('x', 'x', 'x', 'x'), 0));
    // FindChunk returns the chunk's size and leaves the position at its contents, so Read can
    // follow at once. A result of 0 means not found.
    ASSERT_EQ(riff.FindChunk(fourcc('f', 'm', 't', ' ')), 16u);
    std::vector<std::uint8_t> fmt(16);
    ASSERT_EQ(riff.Read(fmt.data(), 16), 16);
    EXPECT_EQ(fmt, fmtRecord(kStereo16));
    // Leaves "fmt " again, so that the next search runs among its neighbours instead of inside it.
    EXPECT_EQ(riff.Ascend(), riffio::MMSYSERR_NOERROR);
    ASSERT_EQ(riff.FindChunk(fourcc('d', 'a', 't', 'a')), data.size());
    std::vector<std::uint8_t> got(data.size());
    ASSERT_EQ(riff.Read(got.data(), static_cast<std::int32_t>(got.size())), static_cast<std::int32_t>(got.size()));
    EXPECT_EQ(got, data);
    std::uint8_t rest[8];
    // Read does not stop at the end of the chunk. The audio has the odd length 30001, so the pad
    // byte is still there to be read; afterwards 0 means the end of the file, as opposed to -1 for
    // an error.
    EXPECT_EQ(riff.Read(rest, 8), 1); // the pad byte, then the end of the file
    EXPECT_EQ(riff.Read(rest, 8), 0);
    EXPECT_EQ(riff.FindChunk(fourcc('L', 'I', 'S', 'T')), 0u);
    riff.Close();
    EXPECT_FALSE(riff.IsOpen());
}

// Checks that the header sizes on disk cover exactly what the file holds, and
// that libsndfile reads exactly the whole frames of it.
void expectSizesMatchDisk(const std::string& path, const std::vector<std::uint8_t>& data, const Format& f)
{
    const auto b = fileBytes(path);
    ASSERT_GE(b.size(), 44u);
    // Holds during recording too, when no pad byte has been written: the first 8 bytes do not
    // count for RIFF, and the 44 header bytes do not count for the data.
    EXPECT_EQ(le32(b, 4), b.size() - 8);
    EXPECT_EQ(le32(b, 40), b.size() - 44);
    const std::size_t onDisk = b.size() - 44;
    EXPECT_TRUE(std::equal(b.begin() + 44, b.end(), data.begin()));
    const SndfileView v = readWithSndfile(path);
    ASSERT_TRUE(v.opened);
    // What is on disk may end inside a frame, and the division drops the incomplete one. A file of
    // 8192 bytes holds 8148 of audio, which is 2037 frames of 4 bytes.
    EXPECT_EQ(v.info.frames, static_cast<sf_count_t>(onDisk / f.blockAlign));
    EXPECT_TRUE(std::equal(v.audio.begin(), v.audio.end(), data.begin()));
}

TEST_F(RiffFileTest, sizesFollowTheDiskAfterEveryWriteThatSentALoadOut)
{
    const auto data = audio(200000);
    CRiffFile riff;
    ASSERT_TRUE(startLog(riff, path_, kStereo16));
    const std::size_t pieces[] = {20000, 1, 8191, 8192, 8193, 3};
    std::size_t done = 0;
    // The largest piece is 20000, so this bound keeps each one inside data without cutting it.
    for (std::size_t i = 0; done + 20000 < data.size(); ++i) {
        const std::size_t n = pieces[i % std::size(pieces)];
        ASSERT_EQ(riff.Write(data.data() + done, static_cast<std::int32_t>(n)), static_cast<std::int32_t>(n));
        done += n;
        // Below one load the header itself may still be in the buffer, so there would be nothing
        // on disk to check. With 20000 as the first piece the condition holds from the start.
        if ((44 + done) >= 8192) {
            SCOPED_TRACE(done);
            expectSizesMatchDisk(path_, data, kStereo16);
        }
    }
    ASSERT_TRUE(riff.Flush());
    EXPECT_EQ(fileBytes(path_).size(), 44 + done);
    expectSizesMatchDisk(path_, data, kStereo16);
    EXPECT_TRUE(riff.SyncToDisk());
}

TEST_F(RiffFileTest, aBufferLargerThanTheWritesBetweenFlushesWritesTheFileOncePerFlush)
{
    const auto data = audio(180000);
    CRiffFile riff;
    ASSERT_TRUE(startLog(riff, path_, kStereo16));
    // Sends the 44 header bytes out first, which is the size the loop then expects to find
    // unchanged.
    ASSERT_TRUE(riff.Flush());
    // Larger than the 180000 bytes written below, so no write can fill it and force a load out.
    ASSERT_TRUE(riff.SetBuffer(200000));
    for (std::size_t done = 0; done < data.size(); done += 20000) {
        ASSERT_EQ(riff.Write(data.data() + done, 20000), 20000);
        EXPECT_EQ(fileBytes(path_).size(), 44u) << "nothing goes out before the flush";
    }
    EXPECT_EQ(riff.BytesBuffered(), data.size());
    ASSERT_TRUE(riff.Flush());
    EXPECT_EQ(fileBytes(path_).size(), 44 + data.size());
    expectSizesMatchDisk(path_, data, kStereo16);
    // A buffer of no size is refused; the larger one stays irrelevant to the result, as its
    // contents were flushed above.
    EXPECT_FALSE(riff.SetBuffer(0));
    riff.Close();
}

TEST_F(RiffFileTest, chunkCreatedWithItsFinalSizeEndsWithIt)
{
    // The sizes kept current on the way differ from the one given at creation;
    // the ascent must still put the final one back.
    const auto data = audio(50000);
    CRiffFile riff;
    ASSERT_TRUE(riff.Open(path_, kCaptureMode, kWave));
    const auto fmt = fmtRecord(kMono8);
    ASSERT_TRUE(riff.CreateChunk(fourcc('f', 'm', 't', ' '), 16));
    ASSERT_EQ(riff.Write(fmt.data(), 16), 16);
    riff.Ascend();
    ASSERT_TRUE(riff.CreateChunk(fourcc('d', 'a', 't', 'a'), 50000));
    ASSERT_TRUE(appendAudio(riff, data, {20000}));
    // The last part of the audio is still buffered here, and the header gives the smaller amount
    // that has gone out.
    EXPECT_NE(le32(fileBytes(path_), 40), 50000u);
    EXPECT_EQ(riff.Ascend(), riffio::MMSYSERR_NOERROR);
    riff.Close();
    const auto b = fileBytes(path_);
    ASSERT_EQ(b.size(), 50044u);
    EXPECT_EQ(le32(b, 4), 50036u);
    EXPECT_EQ(le32(b, 40), 50000u);
}

TEST_F(RiffFileTest, processEndingWhileRecordingLeavesAReadableLog)
{
    const auto data = audio(100000);
    struct Case {
        const char* name;
        bool flushFirst;
        // Without a flush, (44 + 100000) / 8192 is 12 whole loads or 98304 bytes, of which 98260
        // are audio. The rest is lost with the process.
        std::size_t expectOnDisk; // audio bytes
    };
    const Case cases[] = {
        {"only whole loads went out", false, (44 + 100000) / 8192 * 8192 - 44},
        {"flushed before the end", true, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child reports by exit code, 2 for writing and 3 for flushing, and leaves with _exit.
        // A failed ASSERT would return into the test run, which would then continue in two
        // processes.
        if (child == 0) {
            CRiffFile riff;
            if (!startLog(riff, path_, kMono8) || !appendAudio(riff, data, {20000, 1, 8191, 8192, 8193}))
                ::_exit(2);
            if (c.flushFirst && !riff.Flush())
                ::_exit(3);
            ::_exit(0); // no Close, no destructor: as if the process died here
        }
        int status = 0;
        // The file may be read only after the child has ended. Its end also releases its lock on
        // the log, which lets the second case open the same path.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        ASSERT_EQ(fileBytes(path_).size(), 44 + c.expectOnDisk);
        expectSizesMatchDisk(path_, data, kMono8);
    }
}

TEST_F(RiffFileTest, destructionWithoutCloseKeepsTheLastSyncedSizes)
{
    {
        // Nothing ever went out before destruction: the sizes are those of creation.
        CRiffFile riff;
        ASSERT_TRUE(startLog(riff, path_, kMono8));
        ASSERT_EQ(riff.Write(audio(100).data(), 100), 100);
    }
    auto b = fileBytes(path_);
    // The destructor writes the buffered bytes, 44 + 100, but does not bring the sizes up to date.
    ASSERT_EQ(b.size(), 144u);
    EXPECT_EQ(le32(b, 4), 0u);
    EXPECT_EQ(le32(b, 40), 0u);

    const auto data = audio(105000);
    {
        CRiffFile riff;
        ASSERT_TRUE(startLog(riff, path_, kMono8));
        ASSERT_TRUE(appendAudio(riff, std::vector<std::uint8_t>(data.begin(), data.begin() + 100000), {20000}));
        // Brings the sizes to 100000 audio bytes. The 5000 that follow reach the disk through the
        // destructor and are not counted in the header.
        ASSERT_TRUE(riff.Flush());
        ASSERT_EQ(riff.Write(data.data() + 100000, 5000), 5000); // stays in the buffer
    }
    b = fileBytes(path_);
    ASSERT_EQ(b.size(), 44u + 105000u);
    EXPECT_EQ(le32(b, 4), 100036u);
    EXPECT_EQ(le32(b, 40), 100000u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), b.begin() + 44));
    const SndfileView v = readWithSndfile(path_);
    // libsndfile goes by the header and ignores the 5000 bytes behind the counted audio, so the
    // log stays readable up to its last synced size.
    EXPECT_EQ(v.info.frames, 100000);
}

TEST_F(RiffFileTest, closedWriterIgnoresFurtherCalls)
{
    CRiffFile riff;
    EXPECT_STREQ(CRiffFile::className(), "CRiffFile");
    EXPECT_FALSE(riff.IsOpen());
    // With no file open there is nothing to sync, which counts as success, while Flush on the next
    // line reports failure.
    EXPECT_TRUE(riff.SyncToDisk());
    EXPECT_FALSE(riff.Flush());
    // -1 and not 0, although no bytes were asked for: being closed is told apart from the end of a
    // file.
    EXPECT_EQ(riff.Read(nullptr, 0), -1);
    EXPECT_EQ(riff.FindChunk(fourcc('d', 'a', 't', 'a')), 0u);
    EXPECT_NE(riff.Ascend(), riffio::MMSYSERR_NOERROR);
    ASSERT_TRUE(writeLog(path_, kMono8, audio(10)));
    ASSERT_TRUE(riff.Open(path_, CRiffFile::modeRead, kWave));
    riff.Close();
    // A second Close must do nothing. The write after it is refused, and the file keeps its 44 +
    // 10 bytes.
    riff.Close();
    EXPECT_EQ(riff.Write("x", 1), -1);
    EXPECT_EQ(fileBytes(path_).size(), 54u);
}

} // namespace
