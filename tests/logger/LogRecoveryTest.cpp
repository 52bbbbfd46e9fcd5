// Logs that kept their recording name, finished at start-up: on real files in a
// folder of the test's own, written by the control's own file writer where a
// real log is meant, read back with libsndfile and listed by the real catalogue.

#include "capture/riff/RiffFile.h"
#include "core/ProgramState.h"
#include "library/catalog/LogCatalog.h"
#include "logger/DriveChoice.h"
#include "logger/LogRecovery.h"
#include "platform/debug/DebugOutput.h"
#include "platform/drives/testing/FakeDriveService.h"
#include "tests/logger/LoggerFixture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sndfile.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using logger::RecoveredLog;
using Outcome = RecoveredLog::Outcome;

namespace {

// The mode in which logs are written here, both those left cut and those still held open. A writer
// open in this mode is what recover() has to report as InUse.
constexpr std::uint32_t kCaptureMode = CRiffFile::modeCreate | CRiffFile::modeWrite | CRiffFile::shareExclusive;

struct Format {
    std::uint16_t channels;
    std::uint32_t rate;
    std::uint16_t bits;
    // Bytes in one frame over all channels: 2 channels of 16 bits give 2 * 16 / 8 = 4. The
    // division drops a remainder, so bits has to be a multiple of 8.
    std::uint16_t blockAlign() const { return static_cast<std::uint16_t>(channels * bits / 8); }
};
constexpr Format kDefaults{1, 8000, 8};
// At 4 bytes a frame this is 176400 bytes a second, the figure from which the tests below build
// their lengths.
constexpr Format kStereo16{2, 44100, 16};

// Appends the low `width` bytes of the value, lowest first: 44100 (0xAC44) at width 4 becomes 44
// AC 00 00. The width may be 4 at most, as a shift by 32 bits is undefined.
void putLE(std::string& bytes, std::uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes.push_back(static_cast<char>(value >> (8 * i)));
}

// The fields add up to 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes. The callers write 16 as the chunk's
// length, so a field added here has to change them too.
std::string fmtRecord(const Format& f)
{
    std::string r;
    putLE(r, 1, 2);
    putLE(r, f.channels, 2);
    putLE(r, f.rate, 4);
    // Bytes a second, on which the length of a log in time rests: 44100 * 4 = 176400 for
    // kStereo16.
    putLE(r, f.rate * f.blockAlign(), 4);
    putLE(r, f.blockAlign(), 2);
    putLE(r, f.bits, 2);
    return r;
}

// Audio whose every byte says where it is, so a block lost or moved shows.
std::string audio(std::size_t bytes)
{
    std::string a(bytes, '\0');
    // i * 7 alone repeats every 256 bytes, so audio moved by 256 would compare equal. The slow
    // term i / 251 grows by 1 or 2 over that distance and breaks the repeat: byte 0 is 0, byte 256
    // is 1.
    for (std::size_t i = 0; i < bytes; ++i)
        a[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return a;
}

// A log as the control leaves it when the program dies: created, written and
// never closed, with the sizes its writer last put on the disk.
void writeCutLog(const fs::path& path, const Format& format, const std::string& data)
{
    // A failed ASSERT leaves this helper only, not the test that called it. The test then goes on
    // with whatever file there is and fails at its own checks.
    CRiffFile riff;
    ASSERT_TRUE(riff.Open(path.string(), kCaptureMode, riffio::fourcc('W', 'A', 'V', 'E')));
    ASSERT_TRUE(riff.CreateChunk(riffio::fourcc('f', 'm', 't', ' '), 0));
    const std::string fmt = fmtRecord(format);
    ASSERT_EQ(riff.Write(fmt.data(), 16), 16);
    // Ends the fmt chunk, so that the data chunk is created after it and not inside it.
    ASSERT_EQ(riff.Ascend(), 0u);
    ASSERT_TRUE(riff.CreateChunk(riffio::fourcc('d', 'a', 't', 'a'), 0));
    ASSERT_EQ(riff.Write(data.data(), static_cast<std::int32_t>(data.size())), static_cast<std::int32_t>(data.size()));
    // The data chunk is left without an Ascend and the file without a Close, which is the state of
    // a log whose program died.
    ASSERT_TRUE(riff.Flush());
}

// A 44-byte header with the sizes given, then `data` as it is.
std::string waveBytes(const Format& format, std::uint32_t riffSize, std::uint32_t dataSize, const std::string& data)
{
    // The layout puts the RIFF size at offset 4, the fmt record at 20, the data size at 40 and the
    // audio at 44. The tests read the sizes back at 4 and 40. With no audio the RIFF size is 4 + 8
    // + 16 + 8 = 36.
    std::string bytes = "RIFF";
    // Both sizes are written as given and not compared with `data`, so a case can make the header
    // claim more or less than the file holds.
    putLE(bytes, riffSize, 4);
    bytes += "WAVEfmt ";
    putLE(bytes, 16, 4);
    bytes += fmtRecord(format);
    bytes += "data";
    putLE(bytes, dataSize, 4);
    return bytes + data;
}

std::string readAll(const fs::path& path)
{
    // A file that cannot be opened gives an empty string, the same as an empty file. Tests that
    // care check the name or the size as well.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const fs::path& path, const std::string& bytes)
{
    // Replaces a file that is there. The temporary stream closes at the end of the statement, so
    // the bytes are written out before a caller sets the file's time or starts the recovery.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Reads back what putLE wrote at width 4. The caller makes sure that at + 3 lies within the bytes.
std::uint32_t le32At(const std::string& bytes, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// Every name in the folder with what it is: the bytes of a file, the target of
// a link, or "<folder>".
std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Links are asked for first, because is_directory and readAll follow a link: one to a file
        // would show as that file's bytes, and one to nowhere as an empty file.
        if (entry.is_symlink())
            entries[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            entries[name] = "<folder>";
        else
            entries[name] = readAll(entry.path());
    }
    // The map is sorted by name, so two snapshots compare equal whatever order the folder was read
    // in.
    return entries;
}

// The frames libsndfile reads from a file, as raw bytes of its format.
std::string framesRead(const fs::path& path, SF_INFO& info)
{
    // libsndfile wants the format field zero when it opens a file for reading, so nothing of an
    // earlier file may remain in it.
    info = {};
    SNDFILE* file = sf_open(path.string().c_str(), SFM_READ, &info);
    // The text differs from the audio a test expects, so a file that does not open fails the
    // comparison and shows the reason.
    if (!file)
        return "<unreadable: " + std::string(sf_strerror(nullptr)) + ">";
    std::string bytes;
    // sf_read_raw takes a byte count that is a multiple of the frame size. 4096 fits the frames of
    // 1 and 4 bytes read here; 3-byte frames would need another size.
    char buffer[4096];
    for (sf_count_t n; (n = sf_read_raw(file, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    sf_close(file);
    return bytes;
}

// Gives a test a fake drive C: whose root is a temporary folder, and catches the debug output from
// the start. A test puts files into logs_, calls recover() as a program start would, then compares
// the results, the folder and the lines caught.
class LogRecovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(logs_);
        drives_.setDrive('C', {drive_.path(), drives::DriveFixed});
        state_.goodDrives = {"C:"};
    }

    std::vector<RecoveredLog> recover() { return logger::RecoverCutLogs(drives_, state_.goodDrives); }
    // Finds by part of the line. A recording name has one blank before ".wav" and a finished name
    // goes on with two blanks and a dash, so a search for the one does not find the other.
    std::vector<std::string> linesNaming(const std::string& name) const
    {
        std::vector<std::string> found;
        for (const std::string& line : capture_.lines())
            if (line.find(name) != std::string::npos)
                found.push_back(line);
        return found;
    }

    testsupport::TempFolder drive_{"recovery"};
    // Built from drive_, so it has to stay declared after it: members are initialised in the order
    // of their declaration.
    fs::path logs_ = drive_.path() / "Veldoran Log Data";
    drives::FakeDriveService drives_;
    core::ProgramState state_;
    debug::ScopedCapture capture_;
};

// The finish is the start plus the audio's length, not the time of the recovery: 28000 bytes at
// 8000 a second are 3.5 s, so 23:59:58 becomes 00:00:01 with the half second dropped. The date in
// front stays that of the start.
TEST_F(LogRecovery, aLogCutOffPastMidnightIsFinishedListedAndReadsWhole)
{
    // 3.5 s at the defaults, started two seconds before midnight.
    const std::string data = audio(28000);
    writeCutLog(logs_ / "261220235958 .wav", kDefaults, data);

    const std::vector<RecoveredLog> results = recover();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, Outcome::Recovered);
    const std::string finished = "261220235958  - 000001.wav";
    EXPECT_EQ(results[0].finished, finished);
    const auto after = snapshot(logs_);
    ASSERT_EQ(after.size(), 1u);
    ASSERT_EQ(after.begin()->first, finished);

    const std::string bytes = after.begin()->second;
    ASSERT_EQ(bytes.size(), 44u + data.size());
    // The RIFF size leaves out its own 8 bytes: a file of 28044 bytes has 28036 here and 28000 as
    // its data size.
    EXPECT_EQ(le32At(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(le32At(bytes, 40), data.size());
    SF_INFO info;
    EXPECT_EQ(framesRead(logs_ / finished, info), data);
    EXPECT_EQ(info.samplerate, 8000);
    EXPECT_EQ(info.channels, 1);

    // The catalogue is built after the recovery, and the log has to appear in it under its
    // finished name.
    ASSERT_TRUE(library::BuildLogCatalog(state_, drives_));
    ASSERT_EQ(state_.logCatalog.size(), 1u);
    EXPECT_EQ(state_.logCatalog[0].name, finished);
    EXPECT_EQ(linesNaming("261220235958 .wav").size(), 1u);
    EXPECT_EQ(linesNaming(finished).size(), 1u);
}

// The length on the disk decides, not the header's claim. 4003 bytes in blocks of 4 keep 4000, and
// the 3 left over are cut. 8001 bytes in blocks of 1 are all audio, and the file must end at 8002
// with a pad byte that the data size leaves out.
TEST_F(LogRecovery, theHeaderCoversExactlyTheWholeBlocksOnTheDisk)
{
    struct Case {
        const char* what;
        Format format;
        std::uint32_t riffSize; // as the header has it
        std::uint32_t dataSize;
        std::size_t onDisk;     // audio bytes after the header
        std::uint32_t expectedData;
        std::size_t expectedLength;
        const char* expectedName;
    };
    const Case cases[] = {
        {"sizes never updated", kStereo16, 36, 0, 176400 * 2, 176400 * 2, 44 + 176400 * 2, "260101120000  - 120002.wav"},
        {"header claims more than the disk", kDefaults, 36 + 90000, 90000, 16000, 16000, 44 + 16000,
         "260101120000  - 120002.wav"},
        {"a partial block at the end", kStereo16, 36 + 4000, 4000, 4003, 4000, 44 + 4000, "260101120000  - 120000.wav"},
        {"odd data with its pad byte", kDefaults, 36 + 8002, 8001, 8002, 8001, 44 + 8002,
         "260101120000  - 120001.wav"},
        {"odd data without a pad byte", kDefaults, 36 + 8001, 8001, 8001, 8001, 44 + 8002,
         "260101120000  - 120001.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string data = audio(c.onDisk);
        writeAll(logs_ / "260101120000 .wav", waveBytes(c.format, c.riffSize, c.dataSize, data));
        // Its last audio an hour ago: the repair keeps that time, by which
        // the list and auto-delete order it among the other logs.
        const auto lastAudio = fs::file_time_type::clock::now() - std::chrono::hours(1);
        // Set after the write, which would itself renew the time. An hour is far enough back that
        // a repair which touched the file could not pass the comparison below.
        fs::last_write_time(logs_ / "260101120000 .wav", lastAudio);

        const std::vector<RecoveredLog> results = recover();
        ASSERT_EQ(results.size(), 1u);
        ASSERT_EQ(results[0].outcome, Outcome::Recovered);
        ASSERT_EQ(results[0].finished, c.expectedName);
        const fs::path finished = logs_ / c.expectedName;
        const std::string bytes = readAll(finished);
        ASSERT_EQ(bytes.size(), c.expectedLength);
        EXPECT_EQ(le32At(bytes, 4), bytes.size() - 8);
        EXPECT_EQ(le32At(bytes, 40), c.expectedData);
        EXPECT_EQ(fs::last_write_time(finished), lastAudio);
        // The audio itself is untouched.
        EXPECT_EQ(bytes.substr(44, c.expectedData), data.substr(0, c.expectedData));
        SF_INFO info;
        // A pad byte read as audio would make this one too many.
        EXPECT_EQ(framesRead(finished, info).size(), c.expectedData);
        // The first two cases finish under the same name, so a file left here would make the next
        // one NameTaken.
        fs::remove(finished);
    }
}

TEST_F(LogRecovery, badInputIsLeftAsItIsNamedAndDoesNotStopTheOthers)
{
    // A cut log that could be recovered, but outside the log folder. If the link to it were
    // followed it would be changed, which the comparison with elsewhereBefore would show.
    const fs::path elsewhere = drive_.path() / "elsewhere.wav";
    writeAll(elsewhere, waveBytes(kDefaults, 36, 0, audio(8000)));
    const std::string validLog = waveBytes(kDefaults, 36 + 8000, 8000, audio(8000));

    // 30 bytes end inside the fmt record, which runs from 20 to 36.
    writeAll(logs_ / "260101000002 .wav", waveBytes(kDefaults, 36, 0, "").substr(0, 30));
    writeAll(logs_ / "260101000003 .wav", std::string("This is a text file and no recording at all.\n") + audio(100));
    writeAll(logs_ / "260101000004 .wav", "RIFF\x24\0\0\0AVI LIST" + audio(100));
    fs::create_directory(logs_ / "260101000005 .wav");
    fs::create_symlink(elsewhere, logs_ / "260101000006 .wav");
    fs::create_symlink(drive_.path() / "nowhere.wav", logs_ / "260101000007 .wav");
    // 8000 bytes are one second, so this log would finish as 000009, the name the next line
    // already gives to another file.
    writeAll(logs_ / "260101000008 .wav", validLog);
    writeAll(logs_ / "260101000008  - 000009.wav", "an older log of the same name");
    writeAll(logs_ / "261332000009 .wav", validLog); // month 13
    // A log being recorded right now by the control's own writer.
    CRiffFile live;
    ASSERT_TRUE(live.Open((logs_ / "260101000010 .wav").string(), kCaptureMode, riffio::fourcc('W', 'A', 'V', 'E')));
    ASSERT_TRUE(live.CreateChunk(riffio::fourcc('f', 'm', 't', ' '), 0));
    ASSERT_EQ(live.Write(fmtRecord(kDefaults).data(), 16), 16);
    ASSERT_EQ(live.Ascend(), 0u);
    ASSERT_TRUE(live.CreateChunk(riffio::fourcc('d', 'a', 't', 'a'), 0));
    ASSERT_EQ(live.Write(audio(8000).data(), 8000), 8000);
    ASSERT_TRUE(live.Flush());
    // And one log to recover among them.
    writeAll(logs_ / "260101000011 .wav", validLog);
    // Taken after the live writer's flush, so that its file too can be compared byte for byte.
    const auto before = snapshot(logs_);
    const std::string elsewhereBefore = readAll(elsewhere);

    const std::vector<RecoveredLog> results = recover();

    const std::map<std::string, Outcome> expected = {
        {"260101000002 .wav", Outcome::Unreadable},
        {"260101000003 .wav", Outcome::Unreadable}, {"260101000004 .wav", Outcome::Unreadable},
        {"260101000005 .wav", Outcome::NotAFile},   {"260101000006 .wav", Outcome::NotAFile},
        {"260101000007 .wav", Outcome::NotAFile},   {"260101000008 .wav", Outcome::NameTaken},
        {"261332000009 .wav", Outcome::BadStamp},   {"260101000010 .wav", Outcome::InUse},
        {"260101000011 .wav", Outcome::Recovered},
    };
    std::map<std::string, Outcome> got;
    for (const RecoveredLog& result : results)
        got[result.name] = result.outcome;
    // Comparing whole maps catches a missing result as well as one too many. The finished log
    // 000008 to 000009 must give none, as its name is no recording name.
    EXPECT_EQ(got, expected);

    auto after = snapshot(logs_);
    // The recovered log is taken out of both snapshots, under its new name here and its old one
    // below. What remains must be equal, so a stray or altered file fails.
    EXPECT_EQ(after.erase("260101000011  - 000012.wav"), 1u);
    auto expectedAfter = before;
    expectedAfter.erase("260101000011 .wav");
    EXPECT_EQ(after, expectedAfter);
    EXPECT_EQ(readAll(elsewhere), elsewhereBefore);
    for (const auto& [name, outcome] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(linesNaming(name).size(), 1u);
    }

    // Once the writer has closed its log, the next start finishes it.
    ASSERT_TRUE(live.Close());
    capture_.clear();
    // The files refused before are still there and must be refused again, so the one recovery
    // counted is the log whose writer has closed.
    const std::vector<RecoveredLog> again = recover();
    EXPECT_EQ(std::count_if(again.begin(), again.end(),
                            [](const RecoveredLog& r) { return r.outcome == Outcome::Recovered; }),
              1);
    EXPECT_TRUE(fs::exists(logs_ / "260101000010  - 000011.wav"));
}

// Removal needs three things: no whole block of audio, a stamp that is a time, and no writer
// holding the file. 3 bytes of 16-bit stereo are less than a block and go; 4 bytes are one block
// and are kept, finishing in the second they began.
TEST_F(LogRecovery, aCutLogWithNoAudioIsRemovedAndNothingElseIs)
{
    struct Case {
        const char* what;
        std::string bytes;
        const char* name = "260101120000 .wav";
        bool live = false; // the control's own writer holds it open, with its lock
        Outcome outcome;
        // Compared as the start of the text only, so the part of a header is checked for being
        // left, not for the reason given.
        const char* line; // what the debug line says after the name
    };
    const Case cases[] = {
        {"an empty file (killed before its header was written)", "", "260101120000 .wav", false, Outcome::Removed,
         "is removed: it is empty"},
        {"a header with its sizes never updated", waveBytes(kDefaults, 36, 0, ""), "260101120000 .wav", false,
         Outcome::Removed, "is removed: it holds a header and no audio"},
        {"a header that claims audio the disk lacks", waveBytes(kDefaults, 36 + 8000, 8000, ""), "260101120000 .wav",
         false, Outcome::Removed, "is removed: it holds a header and no audio"},
        {"less than one block of audio", waveBytes(kStereo16, 36, 0, audio(3)), "260101120000 .wav", false,
         Outcome::Removed, "is removed: it holds a header and no audio"},
        {"one block of audio", waveBytes(kStereo16, 36, 0, audio(4)), "260101120000 .wav", false,
         Outcome::Recovered, "finished as 260101120000  - 120000.wav (4 bytes of audio)"},
        {"a header being written by a live writer", "", "260101120000 .wav", true, Outcome::InUse,
         "is left as it is: a live writer holds it"},
        {"part of a header", waveBytes(kDefaults, 36, 0, "").substr(0, 30), "260101120000 .wav", false,
         Outcome::Unreadable, "is left as it is: "},
        {"an empty file whose stamp is no time", "", "261332120000 .wav", false, Outcome::BadStamp,
         "is left as it is: its name is no start time"},
        {"a header whose stamp is no time", waveBytes(kDefaults, 36, 0, ""), "261332120000 .wav", false,
         Outcome::BadStamp, "is left as it is: its name is no start time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        capture_.clear();
        const fs::path path = logs_ / c.name;
        CRiffFile live;
        // The live case leaves `bytes` unused: the control's writer makes a header without audio,
        // which would be removed if it were not held open.
        if (c.live) {
            ASSERT_TRUE(live.Open(path.string(), kCaptureMode, riffio::fourcc('W', 'A', 'V', 'E')));
            ASSERT_TRUE(live.CreateChunk(riffio::fourcc('f', 'm', 't', ' '), 0));
            ASSERT_EQ(live.Write(fmtRecord(kDefaults).data(), 16), 16);
            ASSERT_EQ(live.Ascend(), 0u);
            ASSERT_TRUE(live.CreateChunk(riffio::fourcc('d', 'a', 't', 'a'), 0));
            ASSERT_TRUE(live.Flush());
        } else {
            writeAll(path, c.bytes);
        }
        const auto before = snapshot(logs_);

        const std::vector<RecoveredLog> results = recover();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].outcome, c.outcome);
        const std::vector<std::string> lines = linesNaming(c.name);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("RecoverCutLogs: C:\\Veldoran Log Data\\" + std::string(c.name) + " " + c.line, 0),
                  0u)
            << lines[0];
        // Removed, recovered or left, one warning is expected for each file.
        EXPECT_EQ(capture_.warnings().size(), 1u);
        // Entries from an earlier case must not count in the checks that follow.
        state_.logCatalog.clear();
        library::BuildLogCatalog(state_, drives_);
        if (c.outcome == Outcome::Removed) {
            EXPECT_TRUE(snapshot(logs_).empty());
            EXPECT_TRUE(state_.logCatalog.empty());
        } else if (c.outcome == Outcome::Recovered) {
            ASSERT_EQ(state_.logCatalog.size(), 1u);
        } else {
            EXPECT_EQ(snapshot(logs_), before);
            // A file left under its recording name is not listed as a log.
            EXPECT_TRUE(state_.logCatalog.empty());
        }
        if (c.live) {
            // Closed only after the checks, because the file has to be held while recover() runs.
            ASSERT_TRUE(live.Close());
        }
        for (const auto& entry : fs::directory_iterator(logs_))
            fs::remove(entry.path());
    }
}

// A file of `length` bytes that begins with `head` and is a hole after it, so
// that a log of gigabytes costs no disk.
void writeSparse(const fs::path& path, std::uint64_t length, const std::string& head)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    // ftruncate makes the length and pwrite fills in the start, so `head` must not be longer than
    // `length` or the file would grow. If the first call fails the second is not made, and errno
    // remains that of the failure.
    const bool made = ::ftruncate(fd, static_cast<off_t>(length)) == 0 &&
                      ::pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size());
    // Kept before close, which may change errno. The assertion waits until after it, so a failure
    // does not leave the descriptor open.
    const int error = errno;
    ::close(fd);
    ASSERT_TRUE(made) << std::strerror(error);
}

// Reads the start alone, where readAll would load gigabytes. A shorter file gives just the bytes
// it has.
std::string firstBytes(const fs::path& path, std::size_t count)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

TEST_F(LogRecovery, aFileLongerThanAWaveHeaderDescribesIsKeptWholeAndOneJustWithinIsFinished)
{
    // 4294967303 bytes. Less the 44 of the header that is 4294967259, an odd number: 16-bit mono
    // loses its last byte and fits, while 8-bit mono would need a pad byte and pass the limit. The
    // length reported for the latter, 4294967304, includes that byte.
    constexpr std::uint64_t kLongest = 8 + 0xFFFFFFFFull; // 8 bytes of RIFF header and what its size counts
    constexpr Format kMono16{1, 8000, 16};
    struct Case {
        const char* what;
        Format format;
        std::uint64_t length;
        const char* finished; // null: left as it is
        std::uint64_t expectedLength;
        const char* line; // what the debug line says after the name
    };
    // A finish gives the time of day only, so whole days drop out. 4294967258 bytes at 16000 a
    // second are 268435 s, or 3 days and 2:33:55, and noon becomes 14:33:55. At one byte a second
    // 2147570048 s leave 3:14:08 over whole days, hence 15:14:08.
    const Case cases[] = {
        {"the longest whole log a header describes", kMono16, kLongest - 1, "260101120000  - 143355.wav", kLongest - 1,
         "finished as 260101120000  - 143355.wav (4294967258 bytes of audio)"},
        {"at the limit, ending in a partial block", kMono16, kLongest, "260101120000  - 143355.wav", kLongest - 1,
         "finished as 260101120000  - 143355.wav (4294967258 bytes of audio)"},
        {"one byte more than a RIFF size counts", kMono16, kLongest + 1, nullptr, kLongest + 1,
         "is left as it is: it is longer than a WAV header can describe (4294967304 bytes, 4.0 GiB)"},
        {"at the limit, odd audio whose pad byte would pass it", kDefaults, kLongest, nullptr, kLongest,
         "is left as it is: it is longer than a WAV header can describe (4294967304 bytes, 4.0 GiB)"},
        {"ten gibibytes", kMono16, 10ull << 30, nullptr, 10ull << 30,
         "is left as it is: it is longer than a WAV header can describe (10737418240 bytes, 10.0 GiB)"},
        // 2^31 + 86400 s: past what an int counts, a day more than that.
        {"a length in seconds that no int holds", Format{1, 1, 8}, 44 + (1ull << 31) + 86400,
         "260101120000  - 151408.wav", 44 + (1ull << 31) + 86400,
         "finished as 260101120000  - 151408.wav (2147570048 bytes of audio)"},
    };
    const char* name = "260101120000 .wav";
    const fs::path path = logs_ / name;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        capture_.clear();
        // A cut header: its sizes never updated, and the audio a hole.
        writeSparse(path, c.length, waveBytes(c.format, 36, 0, ""));
        const auto lastAudio = fs::file_time_type::clock::now() - std::chrono::hours(1);
        fs::last_write_time(path, lastAudio);
        const std::string headBefore = firstBytes(path, 4096);

        const std::vector<RecoveredLog> results = recover();
        ASSERT_EQ(results.size(), 1u);
        const std::vector<std::string> lines = linesNaming(name);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "RecoverCutLogs: C:\\Veldoran Log Data\\" + std::string(name) + " " + c.line + "\n");
        const fs::path after = c.finished ? logs_ / c.finished : path;
        ASSERT_TRUE(fs::exists(after));
        EXPECT_EQ(fs::file_size(after), c.expectedLength);
        EXPECT_EQ(fs::last_write_time(after), lastAudio);
        if (c.finished) {
            EXPECT_EQ(results[0].outcome, Outcome::Recovered);
            const std::string head = firstBytes(after, 44);
            EXPECT_EQ(le32At(head, 4), c.expectedLength - 8);
            // Holds without a pad byte because the finished cases all have an even number of audio
            // bytes.
            EXPECT_EQ(le32At(head, 40), c.expectedLength - 44);
        } else {
            EXPECT_EQ(results[0].outcome, Outcome::TooLong);
            // The size and time were compared above; the first 4096 bytes show that the header was
            // not rewritten.
            EXPECT_EQ(firstBytes(after, 4096), headBefore);
        }
        fs::remove(after);
    }
}

TEST_F(LogRecovery, aSecondStartChangesNothing)
{
    // One second and 6 bytes: one more block of 4, and 2 bytes of a partial one for the first run
    // to cut.
    writeCutLog(logs_ / "260315081500 .wav", kStereo16, audio(176400 + 6));
    drives_.setDrive('D', {drive_.path() / "no such drive folder", drives::DriveFixed});
    // C: stands twice and the folder of D: does not exist. Neither may add a result to the first
    // run or a line to the second.
    state_.goodDrives = {"C:", "D:", "C:"};
    ASSERT_EQ(recover().size(), 1u);
    const auto once = snapshot(logs_);
    capture_.clear();

    EXPECT_TRUE(recover().empty());
    EXPECT_EQ(snapshot(logs_), once);
    EXPECT_TRUE(capture_.lines().empty());
}

// Once finished, a cut log is a log like any other: the oldest goes first.
class RecoveredLogInTheRing : public LoggerFixture {};

TEST_F(RecoveredLogInTheRing, isDeletedInItsTurnByAutoDelete)
{
    writeCutLog(logFolder('C') / "960612090000 .wav", kDefaults, audio(16000));
    makeLog('C', "960612100000  - 101000.wav");
    // Runs before the list is read, so that the log enters it under its finished name: 16000 bytes
    // are 2 s, from 09:00:00 to 09:00:02.
    logger::RecoverCutLogs(*ctx_);
    ASSERT_TRUE(rescanLogList());
    ASSERT_EQ(state_.logCatalog.size(), 2u);
    EXPECT_EQ(state_.logCatalog[0].name, "960612090000  - 090002.wav");

    ASSERT_TRUE(logger::DeleteOldestLog(*ctx_));
    // The recovered log was the first in the list and is the one deleted; the log of ten o'clock
    // stays.
    EXPECT_EQ(logFiles('C'), std::vector<std::string>{"960612100000  - 101000.wav"});
}

// The form alone is judged here, not whether the digits are a time: a stamp with month 13 still
// counts as a recording name, and the recovery reports it as BadStamp instead of passing over it.
TEST(RecordingName, isTwelveDigitsABlankAndWav)
{
    EXPECT_TRUE(logger::isRecordingName("960612143005 .wav"));
    // Each name misses the form in one way, such as eleven or thirteen digits, a letter among
    // them, no blank, or capitals in the extension.
    for (const char* name : {"960612143005  - 143502.wav", "96061214300 .wav", "9606121430050 .wav",
                             "96061214300x .wav", "960612143005.wav", "960612143005 .WAV", "960612143005 .wavx", ""})
        EXPECT_FALSE(logger::isRecordingName(name)) << name;
}

} // namespace
