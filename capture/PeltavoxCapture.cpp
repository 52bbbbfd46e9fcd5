// The capture engine: starting and stopping the device, and the handling of
// every buffer it returns.

#include "capture/PeltavoxCtrl.h"
#include "platform/debug/DebugOutput.h"
#include "platform/wavein/LostAudio.h"

#include <algorithm>
#include <new>
#include <string>

using namespace wavein;

namespace {

constexpr automation::HRESULT kNoFileName = automation::hr(0x800A03E8);
constexpr automation::HRESULT kCannotOpenDevice = automation::hr(0x800A03E9);
constexpr automation::HRESULT kNoBuffer = automation::hr(0x800A03EA);
constexpr automation::HRESULT kCannotStart = automation::hr(0x800A03EB);
constexpr automation::HRESULT kCannotStop = automation::hr(0x800A03EC);

constexpr const char* kNoBufferText = "Not enough memory to add another buffer.";

// The least size of the buffers that take, at a stop, what the device still
// holds: that is not paced by the device, so small buffers would only mean many
// rounds of queueing and resetting.
constexpr std::int32_t kStopBufferBytes = 64 * 1024;

// A device failure's warning names the log it befell, as the file system has it.
std::string forFile(const std::string& fileName)
{
    return fileName.empty() ? std::string() : " for " + fileName;
}

} // namespace

WaveHdr* CPeltavoxCtrl::makeBuffer(std::int32_t size)
{
    // BufferSize is read afresh for each buffer and not checked by the setter; a
    // size that cannot be a buffer fails here like a preparation would.
    if (size <= 0)
        return nullptr;
    if (WaveHdr* spare = spare_; spare && spare->bufferLength == static_cast<std::uint32_t>(size)) {
        spare_ = nullptr;
        char* const data = spare->data;
        *spare = WaveHdr{}; // as new: the device's fields cleared
        spare->data = data;
        spare->bufferLength = static_cast<std::uint32_t>(size);
        return spare;
    }
    auto* header = new (std::nothrow) WaveHdr{};
    if (!header)
        return nullptr;
    header->data = new (std::nothrow) char[static_cast<std::size_t>(size)];
    if (!header->data) {
        delete header;
        return nullptr;
    }
    header->bufferLength = static_cast<std::uint32_t>(size);
    return header;
}

void CPeltavoxCtrl::freeBuffer(WaveHdr* buffer)
{
    if (!buffer)
        return;
    delete[] buffer->data;
    delete buffer;
}

void CPeltavoxCtrl::keepSpare(WaveHdr* buffer)
{
    freeBuffer(spare_);
    spare_ = buffer;
}

void CPeltavoxCtrl::queueNewBuffer(const char* addFailedLine)
{
    if (!tryQueueBuffer(BufferSize, addFailedLine))
        ThrowError(kNoBuffer, kNoBufferText);
}

bool CPeltavoxCtrl::tryQueueBuffer(std::int32_t size, const char* addFailedLine)
{
    WaveHdr* buffer = makeBuffer(size);
    if (!buffer || waveInput().prepareHeader(WaveIn, buffer, sizeof(WaveHdr)) != MMSYSERR_NOERROR) {
        freeBuffer(buffer);
        debug::write("Error preparing header\n");
        return false;
    }
    const MMRESULT added = waveInput().addBuffer(WaveIn, buffer, sizeof(WaveHdr));
    reportInputLosses();
    if (added != MMSYSERR_NOERROR) {
        waveInput().unprepareHeader(WaveIn, buffer, sizeof(WaveHdr));
        freeBuffer(buffer);
        debug::write(addFailedLine);
        return false;
    }
    queued_.push_back(buffer);
    return true;
}

void CPeltavoxCtrl::resetTakingHeldAudio()
{
    // The device hands audio over a period at a time, which can be much more
    // than the buffers queued at the stop; what they cannot take it keeps for
    // further buffers, returned by a further reset. A buffer that comes back
    // full may have more behind it. The outage edges not said yet are said
    // first: the reset drops them (counting their loss).
    reportInputOutages();
    MMRESULT result = waveInput().reset(WaveIn);
    reportInputLosses();
    auto mayHoldMore = [this] {
        const WaveHdr* newest = NewestBuffer();
        return !newest || ((newest->flags & WHDR_DONE) && newest->bytesRecorded == newest->bufferLength);
    };
    while (result == MMSYSERR_NOERROR && mayHoldMore()) {
        if (!tryQueueBuffer(std::max(BufferSize, kStopBufferBytes), "Error adding buffer\n"))
            return; // what is still held is lost, and reported, at the close
        result = waveInput().reset(WaveIn);
        reportInputLosses();
    }
}

void CPeltavoxCtrl::releaseHeldDevice()
{
    // A device opened by a start that failed before recording: it is held but
    // captures nothing. Give it back so the next start can open one afresh.
    waveInput().reset(WaveIn);
    for (WaveHdr* buffer : queued_)
        waveInput().unprepareHeader(WaveIn, buffer, sizeof(WaveHdr));
    waveInput().close(WaveIn);
    // The reset posted notifications for these; they are freed when those arrive.
    returned_.insert(returned_.end(), queued_.begin(), queued_.end());
    queued_.clear();
    WaveIn = nullptr;
}

std::int16_t CPeltavoxCtrl::RecordStart()
{
    if (FileName.empty()) {
        debug::write("No FileName\n");
        ThrowError(kNoFileName, "RecordStart without FileName.");
    }
    if (WaveIn && IsRecording) {
        // A second start while recording would orphan the running device.
        debug::write("Error opening input device\n");
        ThrowError(kCannotOpenDevice, "The input device could not be opened.");
    }
    if (WaveIn)
        releaseHeldDevice();

    WaveFormatEx format;
    format.formatTag = static_cast<std::uint16_t>(Format);
    format.channels = static_cast<std::uint16_t>(Channels);
    format.samplesPerSec = static_cast<std::uint32_t>(SamplesPerSec);
    format.avgBytesPerSec = static_cast<std::uint32_t>(AvgBytesPerSec);
    format.blockAlign = static_cast<std::uint16_t>(BlockAlign);
    format.bitsPerSample = static_cast<std::uint16_t>(BitsPerSample);
    format.extraSize = 0;

    // The last recording's first frame stands until this one has its own.
    firstFrameText_.clear();
    deviceFirstFrame_.reset();
    framesBeforeFile_ = 0;
    fileHasAudio_ = false;

    RecreateControlWindow(); // a control used without a site still needs its window
    HWAVEIN device = nullptr;
    if (waveInput().open(&device, WAVE_MAPPER, format, window(), 0, CALLBACK_WINDOW) != MMSYSERR_NOERROR) {
        debug::write("Error opening input device" + forFile(FileName) + "\n", debug::Priority::Warning);
        ThrowError(kCannotOpenDevice, "The input device could not be opened.");
    }
    WaveIn = device;
    // Losses reported from here on happen in this log.
    framesLostSeen_ = wavein::framesLostSinceStart();

    queueNewBuffer("Error adding wave buffer\n");
    queueNewBuffer("Error adding wave buffer\n");

    const MMRESULT started = waveInput().start(WaveIn);
    reportInputLosses();
    if (started != MMSYSERR_NOERROR) {
        debug::write("Error Starting recording mode" + forFile(FileName) + "\n", debug::Priority::Warning);
        ThrowError(kCannotStart, "Unable to start recording.");
    }
    IsRecording = 1;

    return OpenOutputFile() ? -1 : 0;
}

std::int16_t CPeltavoxCtrl::RecordStop()
{
    resetTakingHeldAudio();
    // The buffers' audio is written after the close, when the device is gone.
    takeDeviceFirstFrame();
    const MMRESULT closed = waveInput().close(WaveIn);
    reportInputLosses();
    if (closed != MMSYSERR_NOERROR) {
        debug::write("Error Closing wave device" + forFile(FileName), debug::Priority::Warning);
        ThrowError(kCannotStop, "Unable to stop recording.");
    }
    IsRecording = 0;
    CloseOutputFile();
    // The reset returned every buffer; their notifications only free them now.
    returned_.insert(returned_.end(), queued_.begin(), queued_.end());
    queued_.clear();
    WaveIn = nullptr;
    return -1;
}

std::intptr_t CPeltavoxCtrl::WindowProc(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam)
{
    if (message == MM_WIM_DATA)
        return OnWaveInData(wparam, lparam);
    // The input failed, is still down or is back: said at once, since no
    // buffer returns while it is away.
    if (message == MM_WIM_OUTAGE && WaveIn && wparam == reinterpret_cast<std::uintptr_t>(WaveIn))
        reportInputLosses();
    return 0;
}

std::intptr_t CPeltavoxCtrl::OnWaveInData(std::uintptr_t device, std::intptr_t buffer)
{
    auto* returned = reinterpret_cast<WaveHdr*>(buffer);

    auto waiting = std::find(returned_.begin(), returned_.end(), returned);
    if (waiting != returned_.end()) {
        // A buffer of a device that has been closed: its audio was written at stop.
        returned_.erase(waiting);
        freeBuffer(returned);
        return 0;
    }
    auto queued = std::find(queued_.begin(), queued_.end(), returned);
    if (queued == queued_.end() || !WaveIn || device != reinterpret_cast<std::uintptr_t>(WaveIn))
        return 0; // not a buffer of ours: never touch it

    // Replace the buffer before anything else, so the device keeps two. A failure
    // is raised only after this buffer's audio is safe in the file.
    bool replacementFailed = false;
    automation::DispatchError replacementError(automation::S_OK, {});
    if (IsRecording) {
        try {
            queueNewBuffer("Error adding buffer\n");
        } catch (const automation::DispatchError& error) {
            replacementFailed = true;
            replacementError = error;
        }
    }

    queued = std::find(queued_.begin(), queued_.end(), returned);
    queued_.erase(queued);
    const bool unprepared = waveInput().unprepareHeader(WaveIn, returned, sizeof(WaveHdr)) == MMSYSERR_NOERROR;
    if (!unprepared)
        debug::write("Error unpreparing header\n");
    if (returned->bytesRecorded != 0) {
        takeDeviceFirstFrame();
        WriteRecordedData(returned->data, returned->bytesRecorded);
    }
    // Only a buffer the device has let go of is queued again.
    if (unprepared)
        keepSpare(returned);
    else
        freeBuffer(returned);

    if (replacementFailed)
        throw replacementError;
    return 0;
}

CPeltavoxCtrl::~CPeltavoxCtrl()
{
    if (IsRecording) {
        try {
            RecordStop();
        } catch (const automation::DispatchError&) {
            // Already reported on the debug channel; the control is going away.
        }
        IsRecording = 0;
        FileIsOpen = 0;
    }
    if (WaveIn) {
        waveInput().reset(WaveIn);
        for (WaveHdr* buffer : queued_)
            waveInput().unprepareHeader(WaveIn, buffer, sizeof(WaveHdr));
        waveInput().close(WaveIn);
        WaveIn = nullptr;
    }
    for (WaveHdr* buffer : queued_)
        freeBuffer(buffer);
    for (WaveHdr* buffer : returned_)
        freeBuffer(buffer);
    freeBuffer(spare_);
    queued_.clear();
    returned_.clear();
}
