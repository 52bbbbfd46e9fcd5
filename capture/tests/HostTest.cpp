// peltavox-host end to end: registration, scripting, state files, and real
// capture from the default ALSA device through the private sound server.

#include "capture/tests/WavReader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <fstream>

namespace {

// The exit code stays -1 unless the process ended normally.
struct HostRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Each host() call is a new process. What one run leaves for the next, such as the registration,
// lives in files under dir_, so tests do not affect each other or the user's own data.
class Host : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // The system environment is kept as the base, and only the variables that lead to user
        // data, a display or the debug output are replaced.
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("XDG_DATA_HOME", dir_.filePath("data"));
        env_.insert("HOME", dir_.filePath("home"));
        env_.insert("QT_QPA_PLATFORM", "offscreen");
        env_.insert("VELDORAN_DEBUG_FILE", dir_.filePath("debug.log"));
    }

    HostRun host(const QStringList& args, int timeoutMs = 30000, const QString& workingFolder = {})
    {
        QProcess p;
        p.setProcessEnvironment(env_);
        if (!workingFolder.isEmpty())
            p.setWorkingDirectory(workingFolder);
        p.start(PELTAVOX_HOST, args);
        HostRun r;
        // A hung host is killed and waited for, so that its output can still be read. The failure
        // is recorded but not fatal, because this function has to return a value.
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "peltavox-host did not finish: " << args.join(' ').toStdString();
        }
        // A crash or a kill gives -1, which cannot be mistaken for one of the host's own exit
        // codes.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput().toStdString();
        r.err = p.readAllStandardError().toStdString();
        return r;
    }

    // A failed assertion leaves only this helper; the calling test goes on and fails at its next
    // check.
    void registerControl()
    {
        const HostRun r = host({"--register", PELTAVOX_LIBRARY});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_EQ(r.out, "0x00000000\n");
    }

    std::string path(const char* name) const { return dir_.filePath(name).toStdString(); }

    QTemporaryDir dir_;
    QProcessEnvironment env_;
};

TEST_F(Host, registersAndUnregistersTheControl)
{
    registerControl();
    // A separate process finds the control, so the registration was written to disk and not just
    // held by the first run.
    EXPECT_EQ(host({"get", "Recording"}).out, "Recording=0\n");
    const HostRun r = host({"--unregister", PELTAVOX_LIBRARY});
    EXPECT_EQ(r.out, "0x00000000\n");
    const HostRun after = host({"get", "Recording"});
    // Exit code 2 means that the control could not be created. A malformed script gives 1, and a
    // script whose steps raise errors still gives 0.
    EXPECT_EQ(after.exitCode, 2);
    EXPECT_NE(after.err.find("not registered"), std::string::npos) << after.err;
}

TEST_F(Host, saysWhichLibraryIsMissing)
{
    // A copy is registered, so that deleting it leaves the built library alone for the other
    // tests.
    const QString copy = dir_.filePath("libpeltavox-copy.so");
    ASSERT_TRUE(QFile::copy(PELTAVOX_LIBRARY, copy));
    ASSERT_EQ(host({"--register", copy}).out, "0x00000000\n");
    ASSERT_TRUE(QFile::remove(copy));
    const HostRun r = host({"get", "Recording"});
    EXPECT_EQ(r.exitCode, 2);
    // The message must contain the full path, since the registration exists and only the file
    // behind it is gone.
    EXPECT_NE(r.err.find(copy.toStdString()), std::string::npos) << r.err;
    EXPECT_EQ(host({"--register", copy}).exitCode, 2);
}

TEST_F(Host, aLibraryRegisteredByARelativePathIsCreatedFromAnyFolder)
{
    // As the build's instructions register it: relative to the folder the command runs in.
    QDir buildFolder = QFileInfo(PELTAVOX_LIBRARY).dir();
    // One folder up, so that the relative path keeps a folder part. The loader would look up a
    // bare file name in its search path instead of the current folder.
    ASSERT_TRUE(buildFolder.cdUp());
    const QString relative = buildFolder.relativeFilePath(PELTAVOX_LIBRARY);
    ASSERT_TRUE(QDir::isRelativePath(relative) && relative.contains('/')) << relative.toStdString();
    HostRun r = host({"--register", relative}, 30000, buildFolder.path());
    ASSERT_EQ(r.out, "0x00000000\n") << r.err;

    ASSERT_TRUE(QDir(dir_.path()).mkpath("elsewhere"));
    // Run from a different folder, where the relative path leads nowhere; this works only if the
    // registration resolved it.
    r = host({"get", "Recording"}, 30000, dir_.filePath("elsewhere"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Recording=0\n");
}

TEST_F(Host, printsResultsAndErrorsAndGoesOn)
{
    registerControl();
    // Ten steps in one run, failing and succeeding ones mixed. A member can be named by number, as
    // 2 and -552 show, and a value that merely starts with digits must stay text.
    const HostRun r = host({"call", "RecordStart", "set", "Channels=abc", "get", "Nope", "set", "2=1", "get", "Channels",
                        "set", "Recording=1", "get", "BlockAlign", "get", "-552", "set", "FileName=12 monkeys",
                        "get", "FileName"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Eight lines for ten steps, because the two assignments that succeed print nothing.
    EXPECT_EQ(r.out, "RecordStart: error 0x800A03E8 RecordStart without FileName.\n"
                     "Channels: error 0x80020005 Type mismatch.\n"
                     "Nope: error 0x80020006 Unknown name.\n"
                     "Channels=1\n"
                     "Recording: error 0x800A017F Property is read-only.\n"
                     "BlockAlign=1\n"
                     "-552: error 0x80020003 Member not found.\n"
                     "FileName=12 monkeys\n");
    std::ifstream debug(path("debug.log"));
    std::string line;
    // The first debug line comes from the refused start, which is the first step of the script.
    std::getline(debug, line);
    EXPECT_EQ(line, "No FileName");
}

// The control is not registered here, so a script that got as far as creating it would end with 2.
// Exit code 1 shows that the steps are checked first.
TEST_F(Host, badScriptsAreRefusedBeforeAnythingRuns)
{
    // An unknown step, a missing argument, an assignment without a value and a wait that is not a
    // number.
    for (const QStringList& args : {QStringList{"jump", "x"}, QStringList{"get"}, QStringList{"set", "Channels"},
                                    QStringList{"wait", "soon"}})
        EXPECT_EQ(host(args).exitCode, 1) << args.join(' ').toStdString();
}

TEST_F(Host, savesAndLoadsTheControlsState)
{
    registerControl();
    const QString state = dir_.filePath("state.bin");
    HostRun r = host({"--save", state, "set", "FileName=abcdefghijklmnopqrst", "set", "SamplesPerSec=44100"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The exact size pins the stored layout for this 20-character name, so a change of format does
    // not go unnoticed.
    EXPECT_EQ(QFile(state).size(), 57);
    r = host({"--load", state, "get", "FileName", "get", "AvgBytesPerSec"});
    // AvgBytesPerSec was not set by the script; it follows from the rate, 44100 frames of 2 bytes
    // each.
    EXPECT_EQ(r.out, "FileName=abcdefghijklmnopqrst\nAvgBytesPerSec=88200\n");

    QFile truncated(state);
    // 30 of the 57 bytes remain, so the state breaks off partway.
    ASSERT_TRUE(truncated.resize(30));
    r = host({"--load", state, "get", "FileName", "get", "SamplesPerSec"});
    // A refused state is reported but does not end the run. The control goes on with an empty name
    // and a rate of 11025, with nothing taken over from the damaged file.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "FileName=\nSamplesPerSec=11025\n");
    EXPECT_NE(r.err.find("refused"), std::string::npos) << r.err;
}

// ---- capture from the real default device ---------------------------------

// Bytes that never repeat within a test's length, so a lost, repeated or
// reordered stretch cannot match by accident.
std::vector<std::uint8_t> knownSignal(std::size_t n)
{
    std::vector<std::uint8_t> s(n);
    // The start value of a xorshift generator must not be zero, or every later value would be zero
    // too. It is fixed, so each run produces the same signal.
    std::uint32_t x = 2463534242u;
    for (auto& b : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return s;
}

// Adds a default ALSA device whose captured bytes are known in advance, so a recording can be
// compared with its source byte by byte.
class HostCapture : public Host {
protected:
    void SetUp() override
    {
        // The base class has to run first, because it fills env_, which is extended below.
        Host::SetUp();
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "no private sound server: run the tests through scripts/test.sh";
        // The default device plays back a known file, paced by the sound server.
        signal_ = knownSignal(30 * 176400);
        const std::string infile = path("input.raw");
        // The temporary stream is destroyed at the end of the statement, so the file is complete
        // before a host process opens it.
        std::ofstream(infile, std::ios::binary)
            .write(reinterpret_cast<const char*>(signal_.data()), static_cast<std::streamsize>(signal_.size()));
        const std::string config = path("asound.conf");
        // ALSA's file plugin hands out the bytes of infile in place of what the slave captures,
        // while the slave sets the pace. The file is raw, so the same bytes serve every sample
        // format.
        std::ofstream(config) << "pcm.!default { type file slave.pcm { type pulse } file \"/dev/null\" infile \""
                              << infile << "\" format \"raw\" }\n";
        env_.insert("ALSA_CONFIG_PATH", QString::fromStdString(config));
        // Registered last, with the complete environment in place.
        registerControl();
    }

    // Recording steps in the logger's order of setting the format.
    QStringList recordSteps(const std::string& file, int rate, int bits, int channels, double seconds,
                            int bufferSize = 20000)
    {
        // The closing wait keeps the host's event loop running after the stop; in a chain of logs
        // it is also part of the gap before the next start.
        return {"set", QString::fromStdString("FileName=" + file), "set", QString("SamplesPerSec=%1").arg(rate),
                "set", QString("BitsPerSample=%1").arg(bits), "set", QString("Channels=%1").arg(channels),
                "set", QString("BufferSize=%1").arg(bufferSize), "call", "RecordStart", "wait", QString::number(seconds),
                "call", "RecordStop", "wait", "0.2"};
    }

    // A recording ends when the stop arrives, so its length varies but its content does not: it
    // must equal the input from the first byte on.
    void expectPrefixOfSignal(const std::vector<std::uint8_t>& audio)
    {
        // std::mismatch gets no end for the second range, so a recording longer than the signal
        // would be read past its end.
        ASSERT_LE(audio.size(), signal_.size());
        const auto mismatch = std::mismatch(audio.begin(), audio.end(), signal_.begin());
        EXPECT_EQ(mismatch.first, audio.end())
            << "recorded audio differs from the input at byte " << (mismatch.first - audio.begin()) << " of "
            << audio.size();
    }

    // 30 seconds at the highest byte rate used, 44100 * 2 channels * 2 bytes = 176400, which is
    // longer than the recordings compared with it.
    std::vector<std::uint8_t> signal_;
};

struct CaptureFormat {
    int rate, bits, channels;
};

void PrintTo(const CaptureFormat& f, std::ostream* os)
{
    *os << f.rate << "/" << f.bits << "/" << f.channels;
}

class BitExactCapture : public HostCapture, public ::testing::WithParamInterface<CaptureFormat> {};

TEST_P(BitExactCapture, recordsTheInputByteForByte)
{
    const CaptureFormat f = GetParam();
    const std::string file = path("log.wav");
    const HostRun r = host(recordSteps(file, f.rate, f.bits, f.channels, 2.0));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "RecordStart=-1\nRecordStop=-1\n") << r.err;

    const auto wav = readWav(file);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->sampleRate, f.rate);
    EXPECT_EQ(wav->channels, f.channels);
    // For 44100/16/2 this is 44100 * 16 / 8 * 2 = 176400.
    const int bytesPerSecond = f.rate * f.bits / 8 * f.channels;
    // An empty log would also pass as a prefix, so a minimum length is needed. The limits are wide
    // around the 2 seconds asked for because starting and stopping take time.
    EXPECT_GT(wav->audio.size(), static_cast<std::size_t>(bytesPerSecond * 1.5));
    EXPECT_LT(wav->audio.size(), static_cast<std::size_t>(bytesPerSecond * 3.0));
    expectPrefixOfSignal(wav->audio);
}

INSTANTIATE_TEST_SUITE_P(Formats, BitExactCapture,
                         ::testing::Values(CaptureFormat{8000, 8, 1}, CaptureFormat{22050, 16, 1},
                                           CaptureFormat{44100, 16, 2}),
                         [](const auto& info) {
                             // Gives names such as rate8000_bits8_channels1.
                             return "rate" + std::to_string(info.param.rate) + "_bits" +
                                    std::to_string(info.param.bits) + "_channels" +
                                    std::to_string(info.param.channels);
                         });

struct StopCapture {
    CaptureFormat format;
    int bufferSize; // 0: one block
};

void PrintTo(const StopCapture& c, std::ostream* os)
{
    PrintTo(c.format, os);
    *os << ", buffers of " << (c.bufferSize ? std::to_string(c.bufferSize) + " bytes" : std::string("one block"));
}

class AudioAtStop : public HostCapture, public ::testing::WithParamInterface<StopCapture> {};

// The device brings audio in periods of up to 16 KiB: with buffers smaller than
// that, a stop finds more audio with the device than its two buffers hold.
TEST_P(AudioAtStop, noAudioIsLostAtTheStopWhateverTheBufferSize)
{
    const CaptureFormat f = GetParam().format;
    // The size of one frame: 2 bytes for 16-bit mono and 4 for 16-bit stereo.
    const int block = f.bits / 8 * f.channels;
    // One frame is the smallest buffer that holds whole frames, so it stresses the stop the most.
    const int bufferSize = GetParam().bufferSize ? GetParam().bufferSize : block;
    const std::string file = path("log.wav");
    const HostRun r = host(recordSteps(file, f.rate, f.bits, f.channels, 1.0, bufferSize));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "RecordStart=-1\nRecordStop=-1\n") << r.err;

    std::ifstream debug(path("debug.log"));
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(debug, line))
        lines.push_back(line);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(lines.empty()) << lines.front();
    const auto wav = readWav(file);
    ASSERT_TRUE(wav);
    // Half a second at least, 22050 bytes for the mono format, so that a nearly empty log does not
    // pass as a prefix.
    EXPECT_GT(wav->audio.size(), static_cast<std::size_t>(f.rate * block / 2));
    expectPrefixOfSignal(wav->audio);
}

// The sizes lie on both sides of the 16 KiB period: up to 4096 bytes, two buffers cannot hold one
// period, while at 20000 a single one can.
INSTANTIATE_TEST_SUITE_P(BufferSizes, AudioAtStop,
                         ::testing::Values(StopCapture{{22050, 16, 1}, 0}, StopCapture{{22050, 16, 1}, 1024},
                                           StopCapture{{22050, 16, 1}, 4096}, StopCapture{{22050, 16, 1}, 20000},
                                           StopCapture{{44100, 16, 2}, 0}, StopCapture{{44100, 16, 2}, 1024},
                                           StopCapture{{44100, 16, 2}, 4096}, StopCapture{{44100, 16, 2}, 20000}),
                         [](const auto& info) {
                             const CaptureFormat& f = info.param.format;
                             return "rate" + std::to_string(f.rate) + "_channels" + std::to_string(f.channels) +
                                    (info.param.bufferSize ? "_buffer" + std::to_string(info.param.bufferSize)
                                                           : std::string("_oneBlock"));
                         });

// One rollover pattern: how long the pause is, and whether the next log must continue the last one
// or begin afresh.
struct ChainCase {
    const char* name;
    CaptureFormat format;
    double between; // seconds from a stop to the next start, past the stop's own 0.2
    bool continues; // each log goes on from the previous one's last frame
    int logs;
};

void PrintTo(const ChainCase& c, std::ostream* os)
{
    *os << c.name;
}

class LogChain : public HostCapture, public ::testing::WithParamInterface<ChainCase> {};

// Logs recorded one after another, a stop and then a start each time as a
// rollover does: read in order, they hold the input without a break, none of it
// lost or twice. A start long after a stop, past the device's grace period,
// records afresh: nothing captured after a stop reaches a later log.
TEST_P(LogChain, consecutiveLogsHoldTheInputWithoutABreak)
{
    const ChainCase& c = GetParam();
    const CaptureFormat f = c.format;
    QStringList steps;
    std::vector<std::string> files;
    for (int i = 0; i < c.logs; ++i) {
        files.push_back(path(("log" + std::to_string(i) + ".wav").c_str()));
        // Each log gets its own file, and all of them set the same format again before the start,
        // as a rollover would.
        steps += recordSteps(files.back(), f.rate, f.bits, f.channels, 0.8);
        steps += QStringList{"wait", QString::number(c.between)};
    }
    // One process records all the logs, since a new one would open the device again and read the
    // input from its beginning. The longest case waits 2 * (0.8 + 0.2 + 6.0) = 14 seconds, within
    // the default timeout of 30.
    const HostRun r = host(steps);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    std::vector<std::uint8_t> audio;
    for (const std::string& file : files) {
        const auto wav = readWav(file);
        ASSERT_TRUE(wav) << file;
        // An empty log would add nothing to the joined audio and slip through the comparison.
        ASSERT_GT(wav->audio.size(), 0u) << file;
        if (c.continues) {
            // Joined in recording order, so a gap or a repeat at a boundary shifts everything
            // behind it and shows as a mismatch.
            audio.insert(audio.end(), wav->audio.begin(), wav->audio.end());
        } else {
            // The helper's messages do not name the log, so the trace adds the file to them.
            SCOPED_TRACE(file);
            // After the grace period the device is opened anew and its input starts over, so each
            // log is compared with the start of the signal.
            expectPrefixOfSignal(wav->audio);
        }
    }
    if (c.continues) {
        expectPrefixOfSignal(audio);
        // The time between the logs is in them too: about 0.8 + 0.2 s a log.
        const int bytesPerSecond = f.rate * f.bits / 8 * f.channels;
        // Three logs at 8000 bytes a second must exceed 20000 bytes. Recording alone gives about 3
        // * 0.8 = 2.4 seconds, or 19200 bytes, so the audio from the pauses has to be there too.
        EXPECT_GT(audio.size(), static_cast<std::size_t>(bytesPerSecond * (c.logs - 0.5)));
    }
}

// A pause of 1.5 seconds must still count as a rollover, while one of 6 seconds must not.
INSTANTIATE_TEST_SUITE_P(Rollovers, LogChain,
                         ::testing::Values(ChainCase{"defaults", {8000, 8, 1}, 0.0, true, 3},
                                           ChainCase{"cdQuality", {44100, 16, 2}, 0.0, true, 3},
                                           ChainCase{"cdQualitySlowRollover", {44100, 16, 2}, 1.5, true, 3},
                                           ChainCase{"pastTheGrace", {22050, 16, 1}, 6.0, false, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostCapture, aLogCutOffByAKillStillReadsWithTheAudioOnDisk)
{
    const std::string file = path("killed.wav");
    QProcess p;
    p.setProcessEnvironment(env_);
    // The script would record for 30 seconds, so the kill surely comes before its RecordStop.
    p.start(PELTAVOX_HOST, recordSteps(file, 44100, 16, 2, 30));
    ASSERT_TRUE(p.waitForStarted());
    // Long enough for the host to start up and for more than a second of audio to be written out.
    QThread::msleep(3500);
    ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
    // Once the process is gone nothing writes to the file any more, so the sizes read below are
    // stable.
    p.waitForFinished();

    const auto header = readHeader(file);
    ASSERT_TRUE(header);
    // SIGKILL leaves no chance to tidy up, so the header must already have been brought up to date
    // while the audio was written.
    EXPECT_EQ(header->riffSize, header->fileSize - 8);
    EXPECT_EQ(header->dataSize, header->fileSize - 44);
    EXPECT_GT(header->dataSize, 176400u); // more than a second reached the disk

    const auto wav = readWav(file);
    ASSERT_TRUE(wav) << "libsndfile refuses the cut-off log";
    // A frame of 16-bit stereo is 4 bytes. The equality also shows that the data does not end in
    // the middle of a frame.
    EXPECT_EQ(wav->frames * 4, static_cast<std::int64_t>(header->dataSize));
    expectPrefixOfSignal(wav->audio);

    // A second, unrelated reader: soxi -s prints the number of samples, which must match the
    // frames libsndfile counted.
    QProcess sox;
    sox.start("soxi", {"-s", QString::fromStdString(file)});
    if (sox.waitForFinished(10000) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0)
        EXPECT_EQ(sox.readAllStandardOutput().trimmed().toLongLong(), wav->frames);
    else
        ADD_FAILURE() << "sox cannot read the cut-off log: " << sox.readAllStandardError().toStdString();
}

TEST_F(HostCapture, aFileThatCannotBeCreatedStillRecordsAndStopsCleanly)
{
    const HostRun r = host(recordSteps(path("no/such/folder/log.wav"), 8000, 8, 1, 0.5));
    // The start reports the missing folder, yet the stop succeeds because the device was recording
    // all the same.
    EXPECT_EQ(r.out, "RecordStart: error 0x800A03ED Unable to create file.\nRecordStop=-1\n");
}

TEST_F(HostCapture, aControlWhoseWindowsAreMissingStillRecordsAndSaysWhyItShowsNothing)
{
    // The control's library alone, in a folder without its windows module.
    const QString alone = dir_.filePath("alone/libpeltavox.so");
    ASSERT_TRUE(QDir(dir_.path()).mkpath("alone"));
    ASSERT_TRUE(QFile::copy(PELTAVOX_LIBRARY, alone));
    // Registration must work without the windows module, which is needed only when something is to
    // be shown.
    ASSERT_EQ(host({"--register", alone}).out, "0x00000000\n");

    const std::string file = path("log.wav");
    // AboutBox comes after the recording, in the same process, so the run covers both capture and
    // the attempt to show a window.
    const HostRun r = host(recordSteps(file, 44100, 16, 2, 1.0) + QStringList{"call", "AboutBox"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The call returns an empty value and no error; the reason appears only in the debug output.
    EXPECT_EQ(r.out, "RecordStart=-1\nRecordStop=-1\nAboutBox=\n") << r.err;
    const auto wav = readWav(file);
    ASSERT_TRUE(wav);
    // Three quarters of the second asked for, 132300 bytes, which allows for the time the start
    // takes.
    EXPECT_GT(wav->audio.size(), 176400u * 3 / 4);
    expectPrefixOfSignal(wav->audio);

    QFile debugFile(dir_.filePath("debug.log"));
    ASSERT_TRUE(debugFile.open(QIODevice::ReadOnly));
    const std::string debug = debugFile.readAll().toStdString();
    // Only the fixed part of the message is compared, because the text after the colon varies with
    // the system.
    EXPECT_NE(debug.find("The control's windows could not be loaded: "), std::string::npos) << debug;
    EXPECT_NE(debug.find("libpeltavox_windows.so"), std::string::npos) << debug;
}

} // namespace
