// veldoran-clip run as a child process over an archive of the test's own:
// what it writes (read back with libsndfile, soxi and sox), its lines on
// standard error, its exit status, and that the archive's files and its index
// are byte for byte as they were after every run.
//
// The archive, UTC (the child runs with TZ=UTC), 8000 Hz mono:
//   C: 14:28:00 - 14:29:00  every sample 1000   index: first frame 14:28:00.250,
//   C: 14:29:00 - 14:30:00  every sample 2000   one chain, frames 0 and 480000
//   D: 14:31:00 - 14:32:00  every sample 3000   not in the index: its name's time
//   D: 23:59:00 - 23:59:50  every sample 4000   likewise
// all on 2027-01-01.

#include "tests/clip_app/ClipArchive.h"
#include "tests/support/PrivateTmpfs.h"
#include "tests/support/running/ToneInput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cliptest::ChildRun;
using cliptest::Runs;

// Frames in one second of audio; as 16-bit mono they take twice as many bytes.
constexpr std::int64_t kSecond = cliptest::kRate;

// Each test gets a fresh archive, and `before` holds the state that a run must leave. A test that
// changes the archive itself has to take `before` anew ahead of its run, or its own change would
// count as the program's.
class ClipProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        logA = archive.writeLog('C', "2027-01-01 14:28:00", 60, 1000);
        logB = archive.writeLog('C', "2027-01-01 14:29:00", 60, 2000);
        archive.writeLog('D', "2027-01-01 14:31:00", 60, 3000);
        archive.writeLog('D', "2027-01-01 23:59:00", 50, 4000);
        // The index puts the first frame 250 ms after the time in the log's name, so a clip shows
        // which of the two was used: from 14:28:30 the change to 2000 comes after 30.25 s by the
        // index, after 30 s by the names.
        archive.indexLog(logA, 'C', "2027-01-01 14:28:00.250", 1, 0, "2027-01-01 14:28:00.250");
        // 60 s at 8000 frames a second put this log at chain frame 480000, right where the first
        // one ends, so no gap lies between them.
        archive.indexLog(logB, 'C', "2027-01-01 14:29:00.250", 1, 60 * kSecond, "2027-01-01 14:28:00.250");
        // Taken last, so that it holds the index with both rows.
        before = archive.snapshot();
    }

    // Runs the clip and checks that nothing of the archive changed.
    ChildRun clip(const std::vector<std::string>& args)
    {
        const ChildRun run = archive.run(args);
        expectArchiveUnchanged();
        return run;
    }
    void expectArchiveUnchanged()
    {
        const auto now = archive.snapshot();
        // This direction finds files that changed or went; the loop over `now` below finds files
        // that were added.
        for (const auto& [path, bytes] : before) {
            const auto it = now.find(path);
            EXPECT_TRUE(it != now.end() && it->second == bytes) << path << " changed or went";
        }
        // A reader of an SQLite file in WAL mode makes its shared-memory
        // file and an empty journal beside it when no writer has them open;
        // they hold nothing of the archive.
        const std::string index = archive.indexPath().string();
        for (const auto& [path, bytes] : now)
            EXPECT_TRUE(before.count(path) || path == index + "-shm" || (path == index + "-wal" && bytes.empty()))
                << path << " was made";
    }
    static std::string soxi(const QStringList& args)
    {
        // When soxi gives no output, the text in its place matches no expected type or length, so
        // the comparison fails and shows why.
        return apptest::commandOutput("soxi", args).value_or("(soxi failed)").toStdString();
    }
    static std::vector<std::string> gapLines(const std::string& err)
    {
        // Goes from newline to newline, so text after the last one is not looked at, and "gap "
        // counts just at the start of a line.
        std::vector<std::string> lines;
        for (std::size_t at = 0, end; (end = err.find('\n', at)) != std::string::npos; at = end + 1)
            if (err.compare(at, 4, "gap ") == 0)
                lines.push_back(err.substr(at, end - at));
        return lines;
    }

    cliptest::ClipArchive archive;
    std::string logA, logB;
    std::map<std::string, std::string> before;
};

TEST_F(ClipProgram, clipHoldsTheRangesAudioAndNamesEachGap)
{
    struct Case {
        const char* name;
        std::vector<std::string> args; // before --output
        const char* output;            // in the work folder
        // 0 when logs cover the whole range, 3 when the clip was written with silence in its gaps,
        // 1 when no clip was made.
        int exitCode;
        Runs runs;                     // the clip's audio; empty: no file
        std::vector<std::string> gaps;
        const char* message;           // part of standard error; "" for none but the gaps
    };
    // By the index, the second log lasts from 14:29:30 to 14:30:00.250, which is 30.25 s or 242000
    // frames; the silence up to 14:31:00 is 59.75 s or 478000 frames; the rest is 30 s from D:.
    // Inside the chain, the minute from 14:28:30 splits into 242000 and 238000 frames, 480000 in
    // all. The logs on D: have no rows, so they start on the full seconds of their names.
    const std::vector<Case> cases = {
        {"inside one log", {"2027-01-01 14:28:10", "2027-01-01 14:28:20"}, "out.wav", 0, {{1000, 10 * kSecond}}, {},
         ""},
        {"across the logs of a chain, by the index's times", {"2027-01-01", "14:28:30", "+1m"}, "out.wav", 0,
         {{1000, 242'000}, {2000, 238'000}}, {}, ""},
        {"as FLAC", {"2027-01-01 14:28:30", "+1m"}, "out.flac", 0, {{1000, 242'000}, {2000, 238'000}}, {}, ""},
        {"across drives with a gap between", {"2027-01-01 14:29:30", "2027-01-01 14:31:30"}, "out.wav", 3,
         {{2000, 242'000}, {0, 478'000}, {3000, 30 * kSecond}},
         {"gap 14:30:00.250 to 14:31:00.000 (59.750 s): no log"}, ""},
        {"across midnight, the gap with its dates", {"2027-01-01 23:59:40", "2027-01-02 00:00:10"}, "out.wav", 3,
         {{4000, 10 * kSecond}, {0, 20 * kSecond}},
         {"gap 2027-01-01 23:59:50.000 to 2027-01-02 00:00:10.000 (20.000 s): no log"}, ""},
        {"a gap with --strict", {"--strict", "2027-01-01 14:29:30", "2027-01-01 14:31:30"}, "out.wav", 1, {},
         {"gap 14:30:00.250 to 14:31:00.000 (59.750 s): no log"}, "with --strict"},
        {"nothing covers the range", {"2027-01-01 15:00", "+1m"}, "out.wav", 1, {}, {},
         "no log covers 2027-01-01 15:00:00.000 to 2027-01-01 15:01:00.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path output = archive.work() / c.output;
        // The cases share out.wav, and a clip left by an earlier one would fail a case that
        // expects no file.
        fs::remove(output);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--output", output.string()});
        const ChildRun run = clip(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        // The whole list is compared, so a case without gaps also checks that none was reported.
        EXPECT_EQ(gapLines(run.err), c.gaps) << run.err;
        // An empty message is found at position 0, so for such a case this check holds whatever
        // was printed.
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        if (c.runs.empty()) {
            EXPECT_FALSE(fs::exists(output));
            EXPECT_EQ(run.out, "");
            continue;
        }
        EXPECT_EQ(run.out, output.string() + "\n");
        const auto runs = cliptest::runsOf(output);
        // A failure here ends the whole test and not just this case, as `runs` is dereferenced
        // next.
        ASSERT_TRUE(runs) << output;
        EXPECT_EQ(cliptest::runsText(*runs), cliptest::runsText(c.runs));
        // An independent reader agrees on the type and the length.
        std::int64_t frames = 0;
        // The gap between drives adds up to 242000 + 478000 + 240000 = 960000 frames, the 120 s
        // asked for: silence keeps a clip as long as its range.
        for (const auto& piece : c.runs)
            frames += piece.second;
        const QString file = QString::fromStdString(output.string());
        EXPECT_EQ(soxi({"-t", file}), output.extension() == ".flac" ? "flac" : "wav");
        EXPECT_EQ(soxi({"-s", file}), std::to_string(frames));
    }
}

TEST_F(ClipProgram, clipWithoutOutputIsAFileNamedAfterItsRangeInTheCurrentFolder)
{
    // 10.5 s are 84000 frames. The end, 14:28:20.500, brings its fraction into the name, while the
    // start on a full second shows none.
    const ChildRun run = clip({"2027-01-01 14:28:10", "+10.5s"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string name = "clip 2027-01-01 142810-142820.500.wav";
    // The name is printed without a folder; the child runs in the work folder, so that is where
    // the file is looked for below.
    EXPECT_EQ(run.out, name + "\n");
    const auto runs = cliptest::runsOf(archive.work() / name);
    ASSERT_TRUE(runs);
    EXPECT_EQ(cliptest::runsText(*runs), cliptest::runsText({{1000, 84'000}}));
}

TEST_F(ClipProgram, clipStreamsToAPipeWithNothingElseOnStandardOutput)
{
    // sox reads the WAV from the pipe and gives its samples raw: 16-bit, little-endian.
    const ChildRun run = archive.runInto({"--output", "-", "2027-01-01 14:29:50", "2027-01-01 14:31:10"},
                                         {"sox", "-t", "wav", "-", "-t", "raw", "-e", "signed", "-b", "16", "-"});
    // runInto does not go through the fixture's clip(), so the comparison has to be made here.
    expectArchiveUnchanged();
    // This is the status of veldoran-clip, not of sox: a gap is reported by 3 in a stream as in a
    // file.
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_EQ(gapLines(run.err), std::vector<std::string>{"gap 14:30:00.250 to 14:31:00.000 (59.750 s): no log"});
    Runs runs;
    // Raw samples have no header for runsOf to read, so the runs are counted here. The bound i + 1
    // keeps an odd last byte from being taken for a sample.
    for (std::size_t i = 0; i + 1 < run.out.size(); i += 2) {
        // 2000 is 0x07D0 and arrives as D0 07. Without the casts to uint8_t, a signed char D0
        // would be negative and its sign bits would cover the high byte; the cast to short gives
        // negative samples their sign back.
        const int value = short(std::uint8_t(run.out[i]) | std::uint8_t(run.out[i + 1]) << 8);
        if (runs.empty() || runs.back().first != value)
            runs.emplace_back(value, 0);
        ++runs.back().second;
    }
    // From 14:29:50 the second log still has 10.25 s, 82000 frames; the gap is the same 59.75 s as
    // in a file.
    EXPECT_EQ(cliptest::runsText(runs),
              cliptest::runsText({{2000, 82'000}, {0, 478'000}, {3000, 10 * kSecond}}));
    // A stream leaves nothing behind in the folder the child ran in.
    EXPECT_TRUE(fs::is_empty(archive.work()));
}

TEST_F(ClipProgram, aLogCutShortOfItsHeaderIsAGapAndStaysAsItWas)
{
    // The D: log of 14:31 loses its second half; its header still says 60 s.
    const fs::path log = archive.logFolder('D') / "270101143100  - 143200.wav";
    // 30 s of 16-bit mono are 480000 bytes, so the audio that is left ends at 14:31:30.
    fs::resize_file(log, fs::file_size(log) - 30 * kSecond * 2);
    // The cut is the test's own change; from here on the shortened log is what the program must
    // leave as it is.
    before = archive.snapshot();
    const fs::path output = archive.work() / "out.wav";
    const ChildRun run = clip({"--output", output.string(), "2027-01-01 14:31:10", "2027-01-01 14:31:50"});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    const std::vector<std::string> gaps = gapLines(run.err);
    ASSERT_EQ(gaps.size(), 1u) << run.err;
    // rfind at position 0 tests how the line begins; the reason after the colon is left open.
    EXPECT_EQ(gaps[0].rfind("gap 14:31:30.000 to 14:31:50.000 (20.000 s): ", 0), 0u) << gaps[0];
    const auto runs = cliptest::runsOf(output);
    ASSERT_TRUE(runs);
    // The 20 s that are missing become silence, so the clip keeps the 320000 frames of its range.
    EXPECT_EQ(cliptest::runsText(*runs), cliptest::runsText({{3000, 20 * kSecond}, {0, 20 * kSecond}}));
}

TEST_F(ClipProgram, withoutTheIndexTimesComeFromTheLogsNames)
{
    fs::remove(archive.indexPath());
    before = archive.snapshot();
    const fs::path output = archive.work() / "out.wav";
    const ChildRun run = clip({"--output", output.string(), "2027-01-01 14:28:30", "+1m"});
    // By their names the two logs meet at 14:29:00 and cover the whole minute, so losing the index
    // costs precision but is no failure.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The run still has to name the index it could not use.
    EXPECT_NE(run.err.find(archive.indexPath().string()), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(archive.indexPath())) << "a reader makes no index";
    const auto runs = cliptest::runsOf(output);
    ASSERT_TRUE(runs);
    // Equal halves of 240000 frames, where the index's times give 242000 and 238000, show that the
    // names were used.
    EXPECT_EQ(cliptest::runsText(*runs), cliptest::runsText({{1000, 30 * kSecond}, {2000, 30 * kSecond}}));
}

TEST_F(ClipProgram, withoutADriveMapNoLogIsKnownAndNoMapIsMade)
{
    fs::remove(archive.mapPath());
    before = archive.snapshot();
    // The logs are still on disk, but without the map nothing ties C: and D: to their folders, so
    // the run ends with 1 as for a range that no log covers.
    const ChildRun run = clip({"--output", (archive.work() / "out.wav").string(), "2027-01-01 14:28:30", "+1m"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("Drive map " + archive.mapPath().string() + " cannot be read (it is missing)"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(archive.mapPath()));
    EXPECT_TRUE(fs::is_empty(archive.work()));
}

TEST_F(ClipProgram, badInputIsRefusedWithItsReasonAndNoFile)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* message; // part of standard error
    };
    const std::string out = (archive.work() / "out.wav").string();
    // The unknown option and the unknown format come without an output: if accepted, their clip
    // would land in the work folder, where the check for an empty folder finds it. The last case
    // stays within the 31-day limit, so that its size is what refuses it: 2,678,400 s at 16000
    // bytes a second are 42,854,400,000 bytes, far more than RIFF's 32-bit sizes hold.
    const std::vector<Case> cases = {
        {"a reversed range", {"-o", out, "2027-01-01 14:30", "2027-01-01 14:29"},
         "TO (2027-01-01 14:29:00.000) is before FROM (2027-01-01 14:30:00.000)"},
        {"a range of 0", {"-o", out, "2027-01-01 14:30", "2027-01-01 14:30"}, "has no length"},
        {"ten years", {"-o", out, "2017-01-01", "2027-01-01"}, "longer than the 31 days a clip may span"},
        {"a length of ten years", {"-o", out, "2017-01-01", "+3650d"}, "longer than the 31 days a clip may span"},
        {"words for a time", {"-o", out, "half past two", "+1m"}, "FROM \"half past two\": a time is"},
        {"30 February", {"-o", out, "2027-02-30 14:28", "+1m"}, "\"2027-02-30 14:28\": February 2027 has no day 30"},
        {"a length without its unit", {"-o", out, "2027-01-01 14:28", "+7"}, "\"+7\": a number needs its unit"},
        {"no TO", {"-o", out, "2027-01-01 14:28"}, "FROM and TO (or +DURATION) are needed\nusage: veldoran-clip"},
        {"an unknown option", {"--frobnicate", "2027-01-01 14:28", "+1m"}, "unknown option \"--frobnicate\""},
        {"an unknown format", {"--format", "mp3", "2027-01-01 14:28", "+1m"}, "--format is wav or flac"},
        {"a folder that is not there", {"-o", (archive.work() / "no/such/clip.wav").string(), "2027-01-01 14:28", "+1m"},
         "is not there"},
        {"a log of the archive", {"-o", logA, "2027-01-01 14:28", "+1m"}, "is in the log folder of C:"},
        {"beside the logs of a drive", {"-o", (archive.logFolder('D') / "clip.wav").string(), "2027-01-01 14:28", "+1m"},
         "is in the log folder of D:"},
        {"the index", {"-o", archive.indexPath().string(), "2027-01-01 14:28", "+1m"}, "is the archive index"},
        {"a WAV too long for RIFF", {"-o", out, "2027-01-01 00:00", "+31d"}, "use --format flac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // clip() compares the archive too, so the cases that aim at a log or at the index also
        // show that those files kept their bytes.
        const ChildRun run = clip(c.args);
        // 2 sets refused input apart from 1, where the request was sound but gave no clip.
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        // Nothing clears the folder between cases, so a file made by one case also fails those
        // after it.
        EXPECT_TRUE(fs::is_empty(archive.work()));
    }
}

TEST_F(ClipProgram, helpAnswersOnStandardOutput)
{
    const ChildRun run = clip({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    // Just the start of the text is compared; what follows the first usage line is left open.
    EXPECT_EQ(run.out.rfind("usage: veldoran-clip [--output FILE|-] [--format wav|flac] [--utc] [--strict]", 0), 0u)
        << run.out;
    EXPECT_EQ(run.err, "");
}

// A folder on a read-only file system, where even root cannot write.
TEST(ClipProgramOnReadOnlyDrive, anOutputFolderThatCannotBeWrittenIsRefused)
{
    // The test body has two parts. Without the variable it hands its own full name to
    // runInPrivateTmpfs and returns; with it, the value is taken as the path of the mount and the
    // real check runs. The name in that string has to follow when the suite or the test is
    // renamed.
    const char* mount = std::getenv("VELDORAN_CLIP_READ_ONLY");
    if (!mount) {
        // The archive lives in a folder of the test's; only the clip's folder is read-only.
        testsupport::runInPrivateTmpfs("VELDORAN_CLIP_READ_ONLY", "1m",
                                       "ClipProgramOnReadOnlyDrive.anOutputFolderThatCannotBeWrittenIsRefused",
                                       "clips");
        return;
    }
    cliptest::ClipArchive archive;
    archive.writeLog('C', "2027-01-01 14:28:00", 60, 1000);
    const std::string output = std::string(mount) + "/clips/out.wav";
    // The range lies inside the one log, so audio is there to be written and the folder is what
    // stands in the way.
    const ChildRun run = archive.run({"--output", output, "2027-01-01 14:28:10", "+10s"});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    // The reason in brackets is the system's text for a read-only file system. A folder closed by
    // its permissions would give another text, so this shows that the mount stopped the write.
    EXPECT_NE(run.err.find("the clip cannot be written to " + output + ": the folder " + mount
                           + "/clips cannot be written (Read-only file system)"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(output));
}

} // namespace
