// The capture engine over a wave-input device that the test drives: every
// failure with its debug line and error, and where the audio goes at each
// moment of a recording.

#include "capture/tests/CaptureEngineFixture.h"
#include "capture/tests/WavReader.h"

#include "platform/debug/DebugOutput.h"
#include "platform/wavein/testing/FakeWaveInput.h"
#include "tests/support/TestNames.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

using namespace automation;
using wavein::FakeWaveInput;

namespace {

// One row describes one way a start can fail: how the fake device is prepared, and the debug line
// and exception that RecordStart must then produce. `what` also becomes the test's name.
struct StartFailure {
    const char* what;
    std::function<void(FakeWaveInput&)> arrange;
    const char* debugLine; // "<log>" stands for the log's path
    bool warning;          // a device failure, which the operator must learn of
    // Written as the unsigned code; hr() converts it before it is compared with the signed-style
    // result in the exception.
    std::uint32_t code;
    const char* description;
};

// The line with the log's path in place of "<log>".
std::string namingLog(std::string line, const std::string& log)
{
    // Rows whose line does not name the log, such as the header and buffer failures, pass through
    // unchanged. The 5 in the replacement is the length of "<log>".
    if (const std::size_t at = line.find("<log>"); at != std::string::npos)
        line.replace(at, 5, log);
    return line;
}

class StartFailures : public CaptureEngine, public ::testing::WithParamInterface<StartFailure> {};

// gtest finds this overload by argument lookup and prints the row's short text in a failure
// message, where it would otherwise dump the struct's raw bytes.
void PrintTo(const StartFailure& f, std::ostream* os)
{
    *os << f.what;
}

// Each row runs with a control and fake device of its own. The test checks the failed start from
// every side, then starts and stops the same control to show that the failure left no state
// behind.
TEST_P(StartFailures, raiseTheirErrorAfterTheirDebugLine)
{
    const StartFailure& f = GetParam();
    f.arrange(fake_);
    const CallResult r = call("RecordStart");
    // The dispatch call itself reports only that an exception was raised; the specific code
    // travels in excep.scode. Other tests use r.code(), which picks between the two.
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(r.excep.scode, hr(f.code));
    EXPECT_EQ(r.excep.description, f.description);
    EXPECT_EQ(r.excep.helpContext, 0u);
    const std::string line = namingLog(f.debugLine, file_);
    // The whole list is compared, so a second line, for instance from the cleanup after the
    // failure, would fail the test as surely as a missing one.
    EXPECT_EQ(debug_.lines(), std::vector<std::string>{line});
    EXPECT_EQ(debug_.warnings(), f.warning ? std::vector<std::string>{line} : std::vector<std::string>{});
    EXPECT_EQ(get("Recording").value, Variant::boolean(false));
    // A start that fails at the device must leave no file, not even one with just a header.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file_)));

    // Nothing is left in the way of the next start.
    fake_.failOpen(wavein::MMSYSERR_NOERROR);
    // The open and start results are set back here. The rows that fail a numbered prepare or add
    // call need no reset for the start below to succeed.
    fake_.failStart(wavein::MMSYSERR_NOERROR);
    // Success of RecordStart and RecordStop is the 16-bit integer -1, the automation value of
    // true, while the Recording property is a real boolean variant. The comparison includes that
    // type.
    EXPECT_EQ(call("RecordStart").value, Variant::i2(-1));
    EXPECT_EQ(call("RecordStop").value, Variant::i2(-1));
    // The count covers both starts, so a device opened by the failed one and never closed would
    // show up here.
    EXPECT_EQ(fake_.openDevices(), 0u);
}

// A start gives the device two buffers, so preparing and adding are each failed on the first and
// on the second call. In the second case the first buffer has already passed that step and has to
// be taken back. The expected error is the same for all four; only the debug line tells the two
// steps apart.
const StartFailure kStartFailures[] = {
    {"device refuses the format", [](FakeWaveInput& f) { f.failOpen(wavein::WAVERR_BADFORMAT); },
     "Error opening input device for <log>\n", true, 0x800A03E9, "The input device could not be opened."},
    {"first buffer cannot be prepared", [](FakeWaveInput& f) { f.failPrepareOnCall(1); },
     "Error preparing header\n", false, 0x800A03EA, "Not enough memory to add another buffer."},
    {"second buffer cannot be prepared", [](FakeWaveInput& f) { f.failPrepareOnCall(2); },
     "Error preparing header\n", false, 0x800A03EA, "Not enough memory to add another buffer."},
    {"first buffer cannot be added", [](FakeWaveInput& f) { f.failAddOnCall(1); },
     "Error adding wave buffer\n", false, 0x800A03EA, "Not enough memory to add another buffer."},
    {"second buffer cannot be added", [](FakeWaveInput& f) { f.failAddOnCall(2); },
     "Error adding wave buffer\n", false, 0x800A03EA, "Not enough memory to add another buffer."},
    {"device does not start", [](FakeWaveInput& f) { f.failStart(wavein::MMSYSERR_ERROR); },
     "Error Starting recording mode for <log>\n", true, 0x800A03EB, "Unable to start recording."},
};

// gtest accepts only letters, digits and underscores in a test name, so the spaced descriptions go
// through testNameOf.
INSTANTIATE_TEST_SUITE_P(Engine, StartFailures, ::testing::ValuesIn(kStartFailures),
                         [](const auto& info) { return testsupport::testNameOf(info.param.what); });

TEST_F(CaptureEngine, anEmptyFileNameIsRefusedBeforeTheDeviceIsTouched)
{
    put("FileName", Variant::bstr(""));
    const CallResult r = call("RecordStart");
    EXPECT_EQ(r.code(), hr(0x800A03E8));
    EXPECT_EQ(r.excep.description, "RecordStart without FileName.");
    EXPECT_EQ(debug_.lines(), std::vector<std::string>{"No FileName\n"});
    // No open was attempted, so the name is checked ahead of the device and there is nothing to
    // close after this error.
    EXPECT_EQ(fake_.count(FakeWaveInput::Call::Open), 0);
    EXPECT_EQ(get("Recording").value, Variant::boolean(false));
}

// This failure differs from those in the table: the exception is raised although the device is
// already running, so Recording is true afterwards and the caller still has to call RecordStop.
TEST_F(CaptureEngine, aFileThatCannotBeCreatedLeavesTheDeviceRecordingWithoutFile)
{
    put("FileName", Variant::bstr(tempPath("missing/folder/log.wav")));
    const CallResult r = call("RecordStart");
    EXPECT_EQ(r.code(), hr(0x800A03ED));
    EXPECT_EQ(r.excep.description, "Unable to create file.");
    const std::string line = "The output file could not be opened: " + tempPath("missing/folder/log.wav") + "\n";
    EXPECT_EQ(debug_.lines(), std::vector<std::string>{line});
    EXPECT_EQ(debug_.warnings(), std::vector<std::string>{line});
    EXPECT_EQ(get("Recording").value, Variant::boolean(true));
    EXPECT_TRUE(fake_.isStarted(fake_.lastHandle()));

    fake_.deliver(pattern(3000)); // captured and dropped: there is no file
    processEvents();
    EXPECT_EQ(call("RecordStop").value, Variant::i2(-1));
    EXPECT_EQ(get("Recording").value, Variant::boolean(false));
    EXPECT_EQ(fake_.openDevices(), 0u);
}

// The error is the same as for a file that cannot be created, and here too the device goes on
// recording. Audio is delivered and the recording stopped before the target is read, so a write
// made at any of those moments would be noticed.
TEST_F(CaptureEngine, aSymbolicLinkAtTheFileNameIsRefusedAndItsTargetKept)
{
    const QString target = QString::fromStdString(tempPath("target"));
    QFile victim(target);
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("not a log");
    victim.close();
    ASSERT_TRUE(QFile::link(target, QString::fromStdString(file_)));

    const CallResult r = call("RecordStart");
    EXPECT_EQ(r.code(), hr(0x800A03ED));
    EXPECT_EQ(r.excep.description, "Unable to create file.");
    EXPECT_EQ(debug_.lines(), std::vector<std::string>{"The output file could not be opened: " + file_ + "\n"});
    fake_.deliver(pattern(3000));
    processEvents();
    EXPECT_EQ(call("RecordStop").value, Variant::i2(-1));
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), QByteArray("not a log"));
    // The link must also still be a link to the same target, not replaced by a new log of that
    // name.
    EXPECT_EQ(QFileInfo(QString::fromStdString(file_)).symLinkTarget(), target);
}

TEST_F(CaptureEngine, stopFailuresRaiseUnableToStop)
{
    // On an idle control there is no device to close.
    CallResult r = call("RecordStop");
    EXPECT_EQ(r.code(), hr(0x800A03EC));
    EXPECT_EQ(r.excep.description, "Unable to stop recording.");
    // Unlike the lines of a failed start, this one has no newline at its end, and the comparison
    // is exact.
    EXPECT_EQ(debug_.lines(), std::vector<std::string>{"Error Closing wave device for " + file_});
    EXPECT_EQ(debug_.warnings(), debug_.lines());

    // A device that will not close stays held, still recording.
    ASSERT_EQ(call("RecordStart").value, Variant::i2(-1));
    // The lines of the idle stop above are still collected; without clearing them the next
    // comparison would see two.
    debug_.clear();
    fake_.failClose(wavein::MMSYSERR_ERROR);
    r = call("RecordStop");
    EXPECT_EQ(r.code(), hr(0x800A03EC));
    EXPECT_EQ(debug_.lines(), std::vector<std::string>{"Error Closing wave device for " + file_});
    EXPECT_EQ(get("Recording").value, Variant::boolean(true));
    fake_.failClose(wavein::MMSYSERR_NOERROR);
    // Once the device agrees to close, the same control can stop normally, which shows that the
    // failed attempt had not given up its handle.
    EXPECT_EQ(call("RecordStop").value, Variant::i2(-1));
}

TEST_F(CaptureEngine, audioReachesTheFileInTheOrderItWasCaptured)
{
    ASSERT_EQ(call("RecordStart").value, Variant::i2(-1));
    EXPECT_EQ(get("Recording").value, Variant::boolean(true));
    const wavein::WaveFormatEx& format = fake_.lastFormat();
    EXPECT_EQ(format.formatTag, 1);
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.samplesPerSec, 8000u);
    // Derived values: one channel of 8 bits makes a block of 1 byte, and 8000 blocks a second make
    // 8000 bytes a second.
    EXPECT_EQ(format.avgBytesPerSec, 8000u);
    EXPECT_EQ(format.blockAlign, 1);
    EXPECT_EQ(format.bitsPerSample, 8);
    EXPECT_EQ(format.extraSize, 0);

    // 10573 bytes in pieces of 700 do not line up with the 1024-byte buffers: the second piece
    // ends at 1400 and so spans the first boundary. After ten full buffers, 333 bytes remain in a
    // partly filled one that only the stop can bring back.
    const std::string audio = pattern(10 * 1024 + 333);
    for (std::size_t at = 0; at < audio.size(); at += 700) {
        fake_.deliver(audio.substr(at, 700));
        processEvents();
        EXPECT_EQ(fake_.queuedBuffers(fake_.lastHandle()), 2u); // always two with the device
    }
    ASSERT_EQ(call("RecordStop").value, Variant::i2(-1));
    processEvents();
    EXPECT_EQ(recordedAudio(), bytes(audio));
    const auto header = readHeader(file_);
    EXPECT_EQ(header->dataSize, audio.size());
    // With 10573 bytes of audio the RIFF size is 10610 and the file 10618 bytes long. They differ
    // by the 8 bytes of the RIFF tag and size field, which the size does not count; dataSize
    // leaves the pad byte out.
    EXPECT_EQ(header->riffSize, 36 + audio.size() + 1); // odd: a pad byte follows
    EXPECT_EQ(header->fileSize, 44 + audio.size() + 1);
    EXPECT_TRUE(debug_.lines().empty());
}

// 100 bytes do not fill a 1024-byte buffer, so no buffer is full before the stop. The stop itself
// has to collect the partial buffer and write only the bytes it holds, not its whole length.
TEST_F(CaptureEngine, aRecordingStoppedEarlyKeepsWhatTheFirstBufferHeld)
{
    ASSERT_EQ(call("RecordStart").value, Variant::i2(-1));
    fake_.deliver(pattern(100));
    ASSERT_EQ(call("RecordStop").value, Variant::i2(-1));
    processEvents();
    EXPECT_EQ(recordedAudio(), bytes(pattern(100)));
}

// 1324 bytes fill the first buffer and put 300 in the second. The file is read before any event is
// processed, so RecordStop must have written both by itself, in order. The second read shows that
// the late notifications do not write them again.
TEST_F(CaptureEngine, aStopWithANotificationStillWaitingLosesNothing)
{
    ASSERT_EQ(call("RecordStart").value, Variant::i2(-1));
    const std::string audio = pattern(1024 + 300);
    fake_.deliver(audio); // the first buffer's notification waits in the queue
    ASSERT_EQ(call("RecordStop").value, Variant::i2(-1));
    EXPECT_EQ(recordedAudio(), bytes(audio));
    processEvents(); // the waiting notifications only free their buffers now
    EXPECT_EQ(recordedAudio(), bytes(audio));
}

TEST_F(CaptureEngine, noAudioMakesA44ByteFile)
{
    ASSERT_EQ(call("RecordStart").value, Variant::i2(-1));
    ASSERT_EQ(call("RecordStop").value, Variant::i2(-1));
    processEvents();
    const auto header = readHeader(file_);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->fileSize, 44u);
    // The header alone is 44 bytes, and 36 is what follows its first 8.
    EXPECT_EQ(header->riffSize, 36u);
    EXPECT_EQ(header->dataSize, 0u);
}

TEST_F(CaptureEngine, aLogIsAValidWaveFileFromTheMomentItIsCreated)
{
    ASSERT_EQ(call("RecordStart").value, Variant::i2(-1));
    // Read from outside while it records, as after a crash right at the start.
    auto header = readHeader(file_);
    ASSERT_TRUE(header) << "the header is not in the file";
    EXPECT_EQ(header->fileSize, 44u);
    EXPECT_EQ(header->riffSize, 36u);
    EXPECT_EQ(header->dataSize, 0u);
    EXPECT_EQ(header->samplesPerSec, 8000u);
    auto wav = readWav(file_);
    ASSERT_TRUE(wav) << "libsndfile refuses the new log";
    EXPECT_EQ(wav->sampleRate, 8000);
    EXPECT_EQ(wav->channels, 1);
    EXPECT_EQ(wav->frames, 0);

    // Audio still in the write buffer leaves the header as it is.
    fake_.deliver(pattern(3000));
    processEvents();
    header = readHeader(file_);
    ASSERT_TRUE(header);
    // This holds however much has been flushed: the header must describe exactly the bytes on disk
    // at this moment, whether that is none of the audio or part of it.
    EXPECT_EQ(header->dataSize, header->fileSize - 44);
    EXPECT_TRUE(readWav(file_));
    ASSERT_EQ(call("RecordStop").value, Variant::i2(-1));
    EXPECT_EQ(recordedAudio(), bytes(pattern(3000)));
}

TEST_F(CaptureEngine, anExistingFileIsTruncatedAndRewritten)
{
    QFile existing(QString::fromStdString(file_));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write(QByteArray(100000, 'x'));
    existing.close();
    ASSERT_EQ(call("RecordStart").value, Variant::i2(-1));
    fake_.deliver(pattern(10));
    ASSERT_EQ(call("RecordStop").value, Variant::i2(-1));
    // Ten bytes of audio give a file of 54. Anything left of the 100000 old bytes would make it
    // longer, even if the header and the audio read back were right.
    EXPECT_EQ(readHeader(file_)->fileSize, 44u + 10u);
    EXPECT_EQ(recordedAudio(), bytes(pattern(10)));
}

TEST_F(CaptureEngine, destroyingTheControlWhileRecordingFinishesTheFile)
{
    ASSERT_EQ(call("RecordStart").value, Variant::i2(-1));
    fake_.deliver(pattern(5000));
    processEvents();
    // The control is released with no RecordStop before it. 5000 bytes are four full buffers and
    // 904 bytes of a fifth, so the destruction must collect a partial buffer just as a stop does.
    // TearDown later resets an already empty pointer.
    control_.reset();
    processEvents();
    EXPECT_EQ(fake_.openDevices(), 0u);
    const auto header = readHeader(file_);
    EXPECT_EQ(header->dataSize, 5000u);
    EXPECT_EQ(header->riffSize, 36u + 5000u);
    EXPECT_EQ(recordedAudio(), bytes(pattern(5000)));
}

TEST_F(CaptureEngine, aNewBufferSizeTakesEffectWithTheNextBuffer)
{
    ASSERT_EQ(call("RecordStart").value, Variant::i2(-1));
    put("BufferSize", Variant::i4(4000));
    // Forgets the two buffers added by the start, so that only replacements are counted below.
    fake_.clearCalls();
    // The two 1024-byte buffers already with the device keep their size and are filled first; then
    // a 4000-byte one fills, and the last 17 bytes go into another. Three returned buffers make
    // three replacements.
    const std::string audio = pattern(1024 + 1024 + 4000 + 17);
    fake_.deliver(audio);
    processEvents();
    // Three replacements were queued; the last two are still with the device.
    std::vector<const wavein::WaveHdr*> added;
    for (const auto& c : fake_.calls())
        if (c.call == FakeWaveInput::Call::Add)
            added.push_back(c.header);
    // The first replacement is counted but its header is not read, because that buffer has been
    // filled and returned and may no longer exist.
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(added[1]->bufferLength, 4000u);
    EXPECT_EQ(added[2]->bufferLength, 4000u);
    ASSERT_EQ(call("RecordStop").value, Variant::i2(-1));
    EXPECT_EQ(recordedAudio(), bytes(audio));
}

TEST_F(CaptureEngine, recordingGoesOnWhileTheAboutBoxIsOpen)
{
    ASSERT_EQ(call("RecordStart").value, Variant::i2(-1));
    const std::string audio = pattern(5 * 1024 + 10);
    int addsWhileOpen = 0;
    // Audio arrives once the box is open; the box stays open a while, its own
    // event loop handling the device's notifications.
    QTimer::singleShot(50, [&] {
        ASSERT_NE(QApplication::activeModalWidget(), nullptr);
        fake_.deliver(audio);
        QTimer::singleShot(200, [&] {
            // Counted before the box is closed, so replacements made after AboutBox returns cannot
            // hide a recording that stalled behind it.
            addsWhileOpen = fake_.count(FakeWaveInput::Call::Add);
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
    });
    // Returns only when the inner timer has closed the dialog, so the locals that the timers
    // capture by reference are still alive when they run.
    EXPECT_EQ(call("AboutBox").hr, S_OK);
    // Two buffers from the start and one for each of the five that filled; the last 10 bytes leave
    // a buffer with the device.
    EXPECT_EQ(addsWhileOpen, 2 + 5); // every returned buffer was replaced while the box was open
    ASSERT_EQ(call("RecordStop").value, Variant::i2(-1));
    EXPECT_EQ(recordedAudio(), bytes(audio));
}

TEST_F(CaptureEngine, aSecondStartWhileRecordingIsRefused)
{
    ASSERT_EQ(call("RecordStart").value, Variant::i2(-1));
    const CallResult r = call("RecordStart");
    // The code is the one for a device that could not be opened. The first recording must survive
    // the refusal: its device stays open and its file is neither truncated nor closed, as the 2000
    // bytes below show.
    EXPECT_EQ(r.code(), hr(0x800A03E9));
    EXPECT_EQ(fake_.openDevices(), 1u);
    EXPECT_EQ(get("Recording").value, Variant::boolean(true));
    fake_.deliver(pattern(2000));
    ASSERT_EQ(call("RecordStop").value, Variant::i2(-1));
    EXPECT_EQ(recordedAudio(), bytes(pattern(2000)));
}

TEST_F(CaptureEngine, buffersOfAClosedDeviceNeverReachTheNextRecording)
{
    ASSERT_EQ(call("RecordStart").value, Variant::i2(-1));
    fake_.deliver(pattern(1500, 1));
    // No events are processed between this stop and the next start, so the notifications for the
    // first 1500 bytes arrive while the second recording runs. The seeds 1 and 2 make the patterns
    // differ from the first byte, so a stray buffer would show in the second file.
    ASSERT_EQ(call("RecordStop").value, Variant::i2(-1));
    // Started again before the first device's notifications were handled.
    const std::string second = tempPath("second.wav");
    put("FileName", Variant::bstr(second));
    ASSERT_EQ(call("RecordStart").value, Variant::i2(-1));
    processEvents();
    fake_.deliver(pattern(1200, 2));
    processEvents();
    ASSERT_EQ(call("RecordStop").value, Variant::i2(-1));
    processEvents();
    EXPECT_EQ(recordedAudio(), bytes(pattern(1500, 1)));
    EXPECT_EQ(readWav(second)->audio, bytes(pattern(1200, 2)));
}

// A replacement fails while a notification is handled, with no call of the container in progress
// to raise an error to. The row therefore has no code, only the debug line; the operator sees a
// message box.
struct ReplacementFailure {
    const char* what;
    std::function<void(FakeWaveInput&)> arrange;
    const char* debugLine;
};

class ReplacementFailures : public CaptureEngine, public ::testing::WithParamInterface<ReplacementFailure> {};

void PrintTo(const ReplacementFailure& f, std::ostream* os)
{
    *os << f.what;
}

TEST_P(ReplacementFailures, areShownWithAStopIconAndLoseNoAudio)
{
    ASSERT_EQ(call("RecordStart").value, Variant::i2(-1));
    debug_.clear();
    // Arranged after the start, whose two buffers are already with the device, so call 1 is the
    // first replacement.
    GetParam().arrange(fake_);
    const std::string audio = pattern(1024 + 1024 + 1024 + 50);
    fake_.deliver(audio.substr(0, 1024));
    processEvents();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "Not enough memory to add another buffer.");
    EXPECT_EQ(boxes_[0].icon, ui::MessageIcon::Stop);
    EXPECT_EQ(debug_.lines(), std::vector<std::string>{GetParam().debugLine});
    // The failed replacement leaves one buffer instead of two, which is enough to go on capturing.
    EXPECT_EQ(fake_.queuedBuffers(fake_.lastHandle()), 1u);

    // The next return queues a replacement again; recording goes on.
    fake_.deliver(audio.substr(1024));
    processEvents();
    EXPECT_EQ(boxes_.size(), 1u);
    ASSERT_EQ(call("RecordStop").value, Variant::i2(-1));
    processEvents();
    EXPECT_EQ(recordedAudio(), bytes(audio));
}

const ReplacementFailure kReplacementFailures[] = {
    {"preparation", [](FakeWaveInput& f) { f.failPrepareOnCall(1); }, "Error preparing header\n"},
    {"adding", [](FakeWaveInput& f) { f.failAddOnCall(1); }, "Error adding buffer\n"},
};

// `what` is used as the test name unchanged, so it must stay a single word of letters and digits.
INSTANTIATE_TEST_SUITE_P(Engine, ReplacementFailures, ::testing::ValuesIn(kReplacementFailures),
                         [](const auto& info) { return std::string(info.param.what); });

// The size is refused at RecordStart with the same code and line as a failed preparation. All
// three values are tried on one control, so each refused start must also leave it ready for the
// next.
TEST_F(CaptureEngine, aBufferSizeThatCannotBeABufferFailsLikeAPreparation)
{
    for (std::int32_t size : {0, -1, INT32_MIN}) {
        put("BufferSize", Variant::i4(size));
        debug_.clear();
        const CallResult r = call("RecordStart");
        EXPECT_EQ(r.code(), hr(0x800A03EA)) << size;
        EXPECT_EQ(debug_.lines(), std::vector<std::string>{"Error preparing header\n"});
        EXPECT_EQ(get("Recording").value, Variant::boolean(false));
    }
}

} // namespace
