#pragma once
// CPeltavoxCtrl: the capture control. Given a file name and a PCM format it
// records the default sound input into one RIFF WAVE file per recording.
//
// Everything runs on the thread that sited the control: automation calls, and
// the device's buffer notifications, which the capture thread posts to the
// control's hidden window. Two capture buffers of BufferSize bytes are with the
// device at all times; each returned buffer is replaced before its audio is
// written, so the audio reaches the file in the order it was captured.

#include "capture/riff/RiffFile.h"
#include "platform/control/ControlBase.h"
#include "platform/wavein/WaveInput.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

class CPeltavoxCtrl : public control::ControlBase {
public:
    explicit CPeltavoxCtrl(std::atomic<long>& liveObjects);

    static const char* className() { return "CPeltavoxCtrl"; }

    // Methods of the dispatch interface (16-bit truth values: -1 true, 0 false).
    std::int16_t RecordStart();
    std::int16_t RecordStop();
    void AboutBox();

    // Buffer-return handler of the hidden window (message MM_WIM_DATA); the
    // window also says the input's outages (MM_WIM_OUTAGE).
    std::intptr_t OnWaveInData(std::uintptr_t device, std::intptr_t buffer);

protected:
    ~CPeltavoxCtrl() override;

    automation::Variant getProperty(const automation::MemberDesc& member) override;
    void putProperty(const automation::MemberDesc& member, const automation::Variant& value) override;
    automation::Variant callMethod(const automation::MemberDesc& member) override;
    void DoPropExchange(control::PropExchange& px) override;
    void OnDraw(QPainter& painter, const QRect& bounds) override;
    bool OnSetExtent(const automation::Size& size) override;
    std::intptr_t WindowProc(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) override;

private:
    // Setting rules of the format properties.
    void OnChannelsChanged();
    void OnFormatChanged();
    void OnBitsPerSampleChanged();
    void OnBlockAlignChanged();
    void OnSamplesPerSecChanged();
    bool isPcm() const { return Format == 1; }

    // Capture buffers. A buffer of `size` bytes: the spare when it has that
    // size, else a new one.
    wavein::WaveHdr* makeBuffer(std::int32_t size);
    static void freeBuffer(wavein::WaveHdr* buffer);
    // Keeps a buffer whose audio is written as the spare (freeing the one kept
    // before), so that steady recording allocates nothing per buffer.
    void keepSpare(wavein::WaveHdr* buffer);
    // Makes, prepares and queues one buffer of BufferSize bytes; raises
    // 0x800A03EA with `addFailedLine` when it cannot.
    void queueNewBuffer(const char* addFailedLine);
    // The same for a buffer of `size` bytes, false (after its debug line) when
    // it cannot.
    bool tryQueueBuffer(std::int32_t size, const char* addFailedLine);
    // Resets the device and takes everything it captured into buffers.
    void resetTakingHeldAudio();
    void forgetBuffer(wavein::WaveHdr* buffer);
    void releaseHeldDevice();
    wavein::WaveHdr* OldestBuffer() const { return queued_.empty() ? nullptr : queued_.front(); }
    wavein::WaveHdr* NewestBuffer() const { return queued_.empty() ? nullptr : queued_.back(); }

    // Output file.
    int OpenOutputFile();
    void WriteRecordedData(const char* bytes, std::uint32_t count);
    void CloseOutputFile();
    // Reporting of writes that fail: `lostBytes` of audio did not reach the file.
    void noteWriteFailed(std::uint64_t lostBytes);
    void noteWriteSucceeded();
    void endWriteFailures();
    // After each call into the wave input: a warning naming the log for the
    // frames the input lost since the last one (see wavein/LostAudio.h).
    void reportInputLosses();
    // Asks the device for its first frame since the start, while it has one
    // not yet asked for; before each write of audio, and before the close.
    void takeDeviceFirstFrame();
    // The file's first audio is in the file: FirstFrameTime says when its
    // first frame was captured.
    void noteFileFirstFrame();
    // Takes the input's outage edges (see MM_WIM_OUTAGE in wavein/WaveInput.h)
    // and writes a warning naming the log for each: the failure, a reminder
    // while it stays away, and the return with the frames the gap cost.
    void reportInputOutages();

    // Data properties.
    std::string FileName;
    std::int16_t Channels = 2;
    std::int16_t Format = 1;
    std::int16_t BitsPerSample = 8;
    std::int16_t BlockAlign = 2;
    std::int32_t SamplesPerSec = 11025;
    std::int32_t AvgBytesPerSec = 22050;
    std::int32_t BufferSize = 1024;

    // Capture state.
    wavein::HWAVEIN WaveIn = nullptr;
    // The buffers with the device, oldest first: the device fills the front one
    // next. Kept as a queue (rather than two pointers) so a failed replacement
    // never loses track of a buffer that still holds audio.
    std::deque<wavein::WaveHdr*> queued_;
    // Buffers a closed device returned whose notifications are still on their way.
    std::deque<wavein::WaveHdr*> returned_;
    // Owned by the control, with no device: the next buffer queued.
    wavein::WaveHdr* spare_ = nullptr;
    int IsRecording = 0;

    // Output state.
    CRiffFile Riff;
    int FileIsOpen = 0;
    std::uint64_t bytesSinceFlush_ = 0;
    std::uint64_t bytesSinceDiskSync_ = 0;
    // A run of failed writes: reported when it starts and, with the audio it
    // cost, when it ends.
    bool writeFailing_ = false;
    std::uint32_t fileBytesAtFailure_ = 0;
    std::uint64_t bytesLost_ = 0;
    // The process-wide count of lost frames as this control last reported it.
    std::uint64_t framesLostSeen_ = 0;

    // FirstFrameTime: "" until the recording's first audio is in the file,
    // then that frame as peltavox::formatFirstFrameTime gives it; kept after
    // the stop until the next start. It is the device's first frame since the
    // start moved on by the frames that could not be written before the file's
    // first (a full disk).
    std::string firstFrameText_;
    std::optional<wavein::StreamFrame> deviceFirstFrame_;
    std::uint64_t framesBeforeFile_ = 0;
    bool fileHasAudio_ = false;
};
