// Logs are their owner's and the owner's group's whatever the umask the
// program runs under: the log folder the recorder makes is 0750 and every log
// the real capture control writes is 0640. A folder that is there keeps its
// mode, and a log finished by the recovery of cut logs keeps the mode it has.

#include "capture/riff/RiffFile.h"
#include "logger/LogRecovery.h"
#include "tests/logger/LoggerFixture.h"
#include "tests/support/UmaskScope.h"

#include <filesystem>
#include <string>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using testsupport::permissionsOf;
using testsupport::UmaskScope;

class PrivateLogs : public LoggerFixture {
protected:
    // A log started, given some audio and finished a minute later, under `mask`,
    // which is put back after; the mode of its file while it records in `recording`.
    void recordUnder(mode_t mask, int& recording)
    {
        UmaskScope scope(mask);
        clock_.advance(2000); // a second of its own for every log
        recorder_->requestStart();
        ASSERT_TRUE(control_->recording());
        recording = permissionsOf(control_->fileName().c_str());
        device_.deliver(std::string(3000, 'a'));
        clock_.advance(60'000);
        recorder_->requestStop();
    }

    void expectLogsAre0640()
    {
        const auto names = logFiles('C');
        ASSERT_FALSE(names.empty());
        for (const std::string& name : names)
            EXPECT_EQ(permissionsOf((logFolder('C') / name).c_str()), 0640) << name;
    }
};

TEST_F(PrivateLogs, aRecordingUnderAnyUmaskMakesItsFolder0750AndItsLogs0640)
{
    const struct {
        const char* name;
        mode_t mask;
    } cases[] = {{"umask 0", 0}, {"umask 022", 022}, {"umask 077", 077}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(logFolder('C')); // the recorder makes it anew
        int recording = -1;
        recordUnder(c.mask, recording);
        EXPECT_EQ(recording, 0640) << "while it records";
        EXPECT_EQ(permissionsOf(logFolder('C').c_str()), 0750);
        EXPECT_EQ(logFiles('C').size(), 1u);
        expectLogsAre0640();
    }
}

TEST_F(PrivateLogs, aLogFolderThatIsThereKeepsItsMode)
{
    ASSERT_EQ(::chmod(logFolder('C').c_str(), 0755), 0);
    int recording = -1;
    recordUnder(022, recording);
    recordUnder(0, recording);
    EXPECT_EQ(permissionsOf(logFolder('C').c_str()), 0755);
    EXPECT_EQ(logFiles('C').size(), 2u);
    expectLogsAre0640();
}

TEST_F(PrivateLogs, aCutLogFinishedByRecoveryKeepsItsMode)
{
    // As the control leaves a log when the program dies: written, never closed.
    const fs::path cut = logFolder('C') / "261220235958 .wav";
    {
        UmaskScope scope(0);
        CRiffFile riff;
        ASSERT_TRUE(riff.Open(cut.string(), CRiffFile::modeCreate | CRiffFile::modeWrite | CRiffFile::shareExclusive,
                              riffio::fourcc('W', 'A', 'V', 'E')));
        ASSERT_TRUE(riff.CreateChunk(riffio::fourcc('f', 'm', 't', ' '), 0));
        const unsigned char fmt[16] = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0}; // 8 kHz, 8 bits, mono
        ASSERT_EQ(riff.Write(fmt, 16), 16);
        riff.Ascend();
        ASSERT_TRUE(riff.CreateChunk(riffio::fourcc('d', 'a', 't', 'a'), 0));
        const std::string audio(16000, 'a');
        ASSERT_EQ(riff.Write(audio.data(), static_cast<std::int32_t>(audio.size())), 16000);
        ASSERT_TRUE(riff.Flush());
        EXPECT_EQ(permissionsOf(cut.c_str()), 0640) << "as the writer made it";
    }
    ASSERT_EQ(::chmod(cut.c_str(), 0600), 0); // its owner's choice

    const auto results = logger::RecoverCutLogsIn(logFolder('C'), "C:\\Veldoran Log Data");
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].outcome, logger::RecoveredLog::Outcome::Recovered);
    EXPECT_EQ(permissionsOf((logFolder('C') / results[0].finished).c_str()), 0600);
}

} // namespace
