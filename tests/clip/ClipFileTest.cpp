// What a clip file is, read by other programs: the samples sox cuts from the
// same logs, the range and the logs in its INFO chunk or Vorbis comments, a
// FLAC that flac checks and decodes to the WAV's samples, also from a pipe;
// clips refused before anything is written; memory that does not grow with
// the clip's length.

#include "tests/clip/CounterArchive.h"
#include "tests/support/PrivateTmpfs.h"
#include "tests/support/running/ToneInput.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace cliptest {
namespace {

namespace fs = std::filesystem;

// Counted in frames, 441000 at 44100 a second, while the ranges given to planOf are in
// microseconds.
constexpr std::int64_t kTenSeconds = 10 * kRate;

// Every test begins with its own archive of three logs that follow one another without a break,
// the last on another drive. Each frame's counter is its number in the chain, so a sample tells
// where it came from.
class ClipFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counters begin at 0, 441000 and 882000, so that each log goes on where the one
        // before it stops. The tests' expected frame numbers rest on this.
        for (int i = 0; i < 3; ++i)
            logs_.push_back(archive_.writeLog(i == 2 ? 'D' : 'C', "2027-01-02 14:30:" + std::to_string(i) + "0",
                                              kTenSeconds, i * kTenSeconds));
    }

    clip::ClipPlan planOf(std::int64_t fromUs, std::int64_t toUs)
    {
        // The logs are listed anew at each call, so a plan sees the archive as it is at that
        // moment.
        return clip::planClip(archive_.sources().logs, fromUs, toUs);
    }
    // 14:30:05 plus 10 us to 14:30:25 plus 10 us: chain frames 220501 to 1102500.
    clip::ClipPlan middlePlan()
    {
        // The odd 10 us put both ends between two frames: 5.00001 s * 44100 is 220500.4, so the
        // first frame at or after it is 220501. The end, 1102500.4, still takes in frame 1102500,
        // which makes 882000 frames, exactly 20 s.
        const std::int64_t origin = utcUs("2027-01-02 14:30:00");
        return planOf(origin + 5'000'010, origin + 25'000'010);
    }
    std::string out(const std::string& name) const { return (archive_.root() / "out" / name).string(); }

    CounterArchive archive_;
    std::vector<std::string> logs_;
};

QString q(const std::string& text) { return QString::fromStdString(text); }

TEST_F(ClipFile, holdsTheSamplesSoxCutsFromTheSameLogs)
{
    const clip::ClipResult result = clip::writeClip(middlePlan(), {clip::OutputFormat::Wav, out("clip.wav")});
    ASSERT_TRUE(result.ok) << result.error;
    // sox joins its input files in the order given. The suffix "s" makes trim count in samples per
    // channel instead of seconds: skip 220501, keep 882000.
    ASSERT_TRUE(apptest::commandOutput("sox", {q(logs_[0]), q(logs_[1]), q(logs_[2]), q(out("sox.wav")), "trim",
                                               "220501s", "882000s"}));
    const ClipAudio clip = readClip(out("clip.wav"));
    const ClipAudio sox = readClip(out("sox.wav"));
    // The reference is checked first, so that a short cut by sox is not taken for a fault of the
    // clip.
    ASSERT_EQ(sox.frames(), 882000);
    EXPECT_EQ(clip.format, sox.format);
    // Compared as one truth value: on a failure EXPECT_EQ would print from vectors of 1764000
    // samples, where the two first counters already show a shift.
    EXPECT_TRUE(clip.samples == sox.samples) << "first frames " << clip.counter(0) << " and " << sox.counter(0);
}

TEST_F(ClipFile, wavNamesItsRangeAndItsLogsInItsInfoChunk)
{
    ASSERT_TRUE(clip::writeClip(middlePlan(), {clip::OutputFormat::Wav, out("clip.wav")}).ok);
    // libsndfile wants the format field to be zero when a file is opened for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(out("clip.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    // sf_get_string gives null for a text the file does not have, and a std::string must not be
    // made from null. The empty text then fails the comparison with a readable message.
    const auto text = [&](int which) {
        const char* value = sf_get_string(file, which);
        return std::string(value ? value : "");
    };
    // The texts go down to milliseconds, so the 10 us of the range's ends do not show.
    EXPECT_EQ(text(SF_STR_TITLE), "2027-01-02 14:30:05.000 UTC to 2027-01-02 14:30:25.000 UTC");
    // The range takes 5 s, 10 s and 5 s from the three logs, so all three are named, in the order
    // of their audio, each with its drive.
    EXPECT_EQ(text(SF_STR_COMMENT), "From C: 270102143000  - 143010.wav; C: 270102143010  - 143020.wav; "
                                    "D: 270102143020  - 143030.wav");
    EXPECT_EQ(text(SF_STR_SOFTWARE), "VELDORAN");
    // The checks above are EXPECTs, which go on after a failure, so the file is closed in either
    // case.
    sf_close(file);
}

TEST_F(ClipFile, flacPassesFlacsTestAndHoldsTheWavsSamplesAndTexts)
{
    ASSERT_TRUE(clip::writeClip(middlePlan(), {clip::OutputFormat::Wav, out("clip.wav")}).ok);
    const clip::ClipResult result = clip::writeClip(middlePlan(), {clip::OutputFormat::Flac, out("clip.flac")});
    ASSERT_TRUE(result.ok) << result.error;
    // With -t flac decodes the whole file without writing it and fails on a damaged stream; -s
    // keeps it quiet.
    EXPECT_TRUE(apptest::commandOutput("flac", {"-t", "-s", q(out("clip.flac"))}));
    EXPECT_TRUE(readClip(out("clip.flac")).samples == readClip(out("clip.wav")).samples);
    const auto tags = apptest::commandOutput("metaflac", {"--export-tags-to=-", q(out("clip.flac"))});
    ASSERT_TRUE(tags);
    // Vorbis comments' names are read without regard to case.
    EXPECT_TRUE(tags->contains("TITLE=2027-01-02 14:30:05.000 UTC to 2027-01-02 14:30:25.000 UTC",
                               Qt::CaseInsensitive))
        << tags->toStdString();
    // This is part of a comment's value, not its name, so its case has to match.
    EXPECT_TRUE(tags->contains("D: 270102143020  - 143030.wav")) << tags->toStdString();
}

TEST_F(ClipFile, flacStreamedIntoAPipeDecodesToTheWavsSamples)
{
    ASSERT_TRUE(clip::writeClip(middlePlan(), {clip::OutputFormat::Wav, out("clip.wav")}).ok);
    // flac reads the clip from its standard input, a pipe, as it comes.
    FILE* flac = ::popen(("flac -d -s -f -o '" + out("decoded.wav") + "' -").c_str(), "w");
    ASSERT_NE(flac, nullptr);
    // The target has a descriptor instead of a path. Nothing is written through the FILE itself,
    // so no bytes in its buffer can mix with the clip's.
    clip::ClipTarget target;
    target.format = clip::OutputFormat::Flac;
    target.fd = ::fileno(flac);
    const clip::ClipResult result = clip::writeClip(middlePlan(), target);
    // pclose ends flac's input and waits for its exit, so decoded.wav is complete only after this.
    // It comes before the ASSERT, which would return and leave the process open.
    EXPECT_EQ(::pclose(flac), 0);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(readClip(out("decoded.wav")).samples == readClip(out("clip.wav")).samples);
}

struct RefusalCase {
    const char* name;
    // From 14:30:00 on, where the first log begins.
    std::int64_t lengthUs;
    std::string path; // in the out folder; "log": the first log's own file
    // A part of the message; the test searches for it, as the rest may differ from run to run.
    const char* error;
};

class RefusedClip : public ClipFile, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedClip, leavesNoFileAndTheLogsAsTheyWere)
{
    const RefusalCase& c = GetParam();
    // The logs' bytes are taken before the attempt, since one case names a log as the output, and
    // a write that began would overwrite it.
    const auto before = archive_.logBytes();
    const std::string path = c.path == "log" ? logs_[0] : out(c.path);
    const std::int64_t from = utcUs("2027-01-02 14:30:00");
    const clip::ClipResult result = clip::writeClip(planOf(from, from + c.lengthUs), {clip::OutputFormat::Wav, path});
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    // Neither a partial file nor a folder may be left: the case with "missing/clip.wav" must not
    // make the folder either.
    EXPECT_TRUE(fs::is_empty(archive_.root() / "out"));
    EXPECT_EQ(archive_.logBytes(), before);
}

// LL on the first factor makes the whole product 64-bit; 31536000000000 does not fit in an int.
// Ten such years at 176400 bytes a second are about 55 TB, far beyond a WAV's 32-bit sizes.
constexpr std::int64_t kYearUs = 365LL * 86'400 * 1'000'000;

INSTANTIATE_TEST_SUITE_P(
    Clip, RefusedClip,
    ::testing::Values(RefusalCase{"tenYearsAsWav", 10 * kYearUs, "long.wav", "more than the 4 GiB"},
                      RefusalCase{"noLength", 0, "none.wav", "ends before it begins, or where it begins"},
                      RefusalCase{"aFolderThatIsNotThere", 20'000'000, "missing/clip.wav", "cannot write in"},
                      RefusalCase{"oneOfItsOwnLogs", 20'000'000, "log", "is one of the logs the clip is taken from"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClipFile, reportsItsProgressAndLeavesNoFileWhenCancelled)
{
    std::vector<double> fractions;
    // Returning true lets the writing go on; false, as in halfway below, cancels it.
    const auto noted = [&](double done) {
        fractions.push_back(done);
        return true;
    };
    ASSERT_TRUE(clip::writeClip(middlePlan(), {clip::OutputFormat::Wav, out("clip.wav")}, noted).ok);
    ASSERT_FALSE(fractions.empty());
    // Equal neighbours pass, so a fraction may be reported twice, but it may not go back.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    // Compared exactly: the last report has to be 1.0 itself, not a sum that comes close to it.
    EXPECT_EQ(fractions.back(), 1.0);

    // Refuses from one half on, so the cancel comes when part of the clip has already been made.
    const auto halfway = [](double done) { return done < 0.5; };
    const clip::ClipResult cancelled =
        clip::writeClip(middlePlan(), {clip::OutputFormat::Flac, out("cancelled.flac")}, halfway);
    EXPECT_FALSE(cancelled.ok);
    EXPECT_EQ(cancelled.error, "cancelled");
    // The finished WAV from above has to be the folder's one entry. This shows that cancelling
    // removes its own output and leaves the other clip alone.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(archive_.root() / "out"), {}),
              std::vector<fs::path>{out("clip.wav")});
}

TEST_F(ClipFile, logsFarFromTheRangeAreNotRead)
{
    const std::string away = archive_.writeLog('C', "2027-01-09 14:30:00", kTenSeconds, 0);
    fs::resize_file(away, 30); // a header no reader takes: a warning wherever it is read
    const std::int64_t origin = utcUs("2027-01-02 14:30:00");
    // The counterpart of the check below: without a range the cut log is read and warned of, so
    // the missing warning there is due to the range.
    EXPECT_EQ(archive_.sources().warnings.size(), 1u);
    // These 30 s are just the three logs of SetUp; the cut one is a week later.
    const clip::ClipSources near = archive_.sources(origin, origin + 30'000'000);
    EXPECT_TRUE(near.warnings.empty()) << near.warnings.front();
    EXPECT_EQ(near.logs.size(), 3u);
}

struct SmallDiskCase {
    const char* name;
    const char* readOnlyFolder; // made, then the file system mounted read-only; "": written
    const char* error;
};

class ClipOnASmallDisk : public ClipFile, public ::testing::WithParamInterface<SmallDiskCase> {};

// 20 s of 44100/16/2 are 3.5 MB: more than the disk holds.
TEST_P(ClipOnASmallDisk, failsWithTheReasonAndLeavesTheDiskEmpty)
{
    const SmallDiskCase& c = GetParam();
    // The test has two roles. Where the variable names a mounted disk, it writes the clip there
    // and checks the failure; otherwise it hands its own name to runInPrivateTmpfs with that
    // variable.
    if (const char* mount = std::getenv("VELDORAN_CLIP_TMPFS")) {
        const fs::path folder = fs::path(mount) / c.readOnlyFolder;
        const clip::ClipResult result =
            clip::writeClip(middlePlan(), {clip::OutputFormat::Wav, (folder / "clip.wav").string()});
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
        EXPECT_TRUE(fs::is_empty(folder));
        // Without this return the run on the small disk would go on to ask for another one.
        return;
    }
    // The name is put together by hand from the suite's prefix, the fixture, the test and the
    // case. Renaming any of them means changing it here too.
    testsupport::runInPrivateTmpfs("VELDORAN_CLIP_TMPFS", "1m",
                                   std::string("Clip/ClipOnASmallDisk.failsWithTheReasonAndLeavesTheDiskEmpty/") + c.name,
                                   c.readOnlyFolder);
}

// The two cases fail at different times: on the full disk after part of the 3528000 bytes is
// written to its 1 MiB, on the read-only one before any byte is.
INSTANTIATE_TEST_SUITE_P(Clip, ClipOnASmallDisk,
                         ::testing::Values(SmallDiskCase{"full", "", "cannot be written: No space left on device"},
                                           SmallDiskCase{"readOnly", "ro", "cannot write in"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The peak of the process's resident memory from now on (the kernel's mark
// set back to what is resident now).
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::int64_t peakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    // The line reads like "VmHWM: 5120 kB". Dropping the six characters of the key leaves the
    // number, where stoll skips the blanks before it and stops at the unit. The result is -1 when
    // there is no such line.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6));
    return -1;
}

TEST_F(ClipFile, twoHoursTakeNoMoreMemoryThanTheirBlocks)
{
    const std::int64_t from = utcUs("2027-01-02 14:30:00");
    // The logs cover only the first 30 s; the other 7170 s are silence, which has to be made block
    // by block as well.
    const clip::ClipPlan plan = planOf(from, from + 2LL * 3600 * 1'000'000);
    clip::ClipTarget target;
    target.fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(target.fd, 0);
    // Reset after the plan is made and right before the writing, as a higher peak from earlier
    // work in this process would hide what writeClip takes.
    resetPeakResident();
    const std::int64_t before = peakResidentKiB();
    const clip::ClipResult result = clip::writeClip(plan, target);
    const std::int64_t after = peakResidentKiB();
    ::close(target.fd);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.frames, 2LL * 3600 * kRate);
    // The long silence is one gap, not one for each block of it.
    ASSERT_EQ(result.gaps.size(), 1u);
    // Two hours are 1.2 GB of audio; the blocks and buffers take well under 4 MiB.
    EXPECT_LT(after - before, 4096) << "peak " << before << " KiB before, " << after << " KiB after";
}

} // namespace
} // namespace cliptest
