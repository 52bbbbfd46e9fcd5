// The output file: created at the start of a recording with its "fmt " chunk and
// an open "data" chunk, appended to for every returned buffer, finished at stop.

#include "capture/PeltavoxCtrl.h"
#include "capture/contract/PeltavoxContract.h"
#include "platform/debug/DebugOutput.h"
#include "platform/wavein/LostAudio.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

using riffio::fourcc;

namespace {

constexpr automation::HRESULT kCannotCreateFile = automation::hr(0x800A03ED);

// How much audio may sit unsized or unsynced: the header sizes follow the file at
// least once per second of audio, and the file reaches the disk at least every
// ten seconds, so a crash or power loss costs at most that much.
constexpr std::uint64_t kSizeUpdateSeconds = 1;
constexpr std::uint64_t kDiskSyncSeconds = 10;
// The file's I/O buffer holds what arrives between two size updates, so that
// the log is written once per update rather than once per capture buffer; each
// write costs the file system more than its bytes do. Past this size (rates
// far above any sound card's) the buffer goes out when full as well.
constexpr std::uint64_t kMaxIoBufferBytes = 2 * 1024 * 1024;

void putLE16(std::uint8_t* p, std::int16_t v)
{
    const auto u = static_cast<std::uint16_t>(v);
    p[0] = static_cast<std::uint8_t>(u);
    p[1] = static_cast<std::uint8_t>(u >> 8);
}

void putLE32(std::uint8_t* p, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

} // namespace

int CPeltavoxCtrl::OpenOutputFile()
{
    if (FileIsOpen)
        return 0;
    if (Riff.IsOpen())
        Riff.Close(); // a file left by a start whose chunks could not be made

    if (!Riff.Open(FileName, CRiffFile::modeCreate | CRiffFile::modeWrite | CRiffFile::shareExclusive,
                   fourcc('W', 'A', 'V', 'E'))) {
        debug::write("The output file could not be opened: " + FileName + "\n", debug::Priority::Warning);
        ThrowError(kCannotCreateFile, "Unable to create file.");
    }

    std::uint8_t fmt[16];
    putLE16(fmt + 0, Format);
    putLE16(fmt + 2, Channels);
    putLE32(fmt + 4, SamplesPerSec);
    putLE32(fmt + 8, AvgBytesPerSec);
    putLE16(fmt + 12, BlockAlign);
    putLE16(fmt + 14, BitsPerSample);

    if (!Riff.CreateChunk(fourcc('f', 'm', 't', ' '), 16)) {
        debug::write("Failed to create fmt chunk in " + FileName + "\n", debug::Priority::Warning);
        return 0;
    }
    if (Riff.Write(fmt, sizeof fmt) != 16) {
        debug::write("The WAVE file format chunk could not be written to " + FileName + "\n",
                     debug::Priority::Warning);
        return 0;
    }
    Riff.Ascend();
    if (!Riff.CreateChunk(fourcc('d', 'a', 't', 'a'), 0)) {
        debug::write("Failed to create data chunk in " + FileName + "\n", debug::Priority::Warning);
        return 0;
    }
    FileIsOpen = 1;
    bytesSinceFlush_ = 0;
    bytesSinceDiskSync_ = 0;
    writeFailing_ = false;
    bytesLost_ = 0;
    // The header goes to the file now, so that a log cut off at any moment,
    // even before its first second of audio, is a valid WAVE file.
    if (!Riff.Flush())
        noteWriteFailed(0);
    // Refused (no memory for it), the file keeps the default buffer and is
    // written more often.
    const std::uint64_t perUpdate =
        kSizeUpdateSeconds * static_cast<std::uint64_t>(std::max<std::int32_t>(AvgBytesPerSec, 1)) +
        static_cast<std::uint64_t>(std::max<std::int32_t>(BufferSize, 0));
    Riff.SetBuffer(static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(perUpdate, riffio::kDefaultBufferSize, kMaxIoBufferBytes)));
    return 1;
}

void CPeltavoxCtrl::noteWriteFailed(std::uint64_t lostBytes)
{
    if (!writeFailing_) {
        // One line for a run of failures (a full disk fails every buffer), with
        // the reason; the amount lost follows when the run ends.
        debug::write("Audio could not be written to the file " + FileName + " (" +
                         std::system_category().message(Riff.LastError()) + ")\n",
                     debug::Priority::Warning);
        writeFailing_ = true;
        fileBytesAtFailure_ = Riff.BytesInFile();
    }
    bytesLost_ += lostBytes;
}

void CPeltavoxCtrl::noteWriteSucceeded()
{
    // Bytes that only went into the I/O buffer prove nothing: the run of
    // failures ends once the file itself has grown again.
    if (writeFailing_ && Riff.BytesInFile() > fileBytesAtFailure_)
        endWriteFailures();
}

void CPeltavoxCtrl::endWriteFailures()
{
    if (writeFailing_ && bytesLost_ > 0) {
        const std::uint64_t frames = bytesLost_ / static_cast<std::uint64_t>(std::max<std::int16_t>(BlockAlign, 1));
        debug::write("Audio lost in " + FileName + ": " + std::to_string(frames) + " frames (" +
                         std::to_string(bytesLost_) + " bytes) could not be written to the file\n",
                     debug::Priority::Warning);
        reportInputLosses(); // so the count below is not reported as the input's
        wavein::countFramesLost(frames);
        framesLostSeen_ = wavein::framesLostSinceStart();
    }
    writeFailing_ = false;
    bytesLost_ = 0;
}

namespace {

std::string secondsText(std::chrono::milliseconds span)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(span.count()) / 1000.0);
    return text;
}

} // namespace

void CPeltavoxCtrl::reportInputOutages()
{
    if (!WaveIn)
        return;
    using Kind = wavein::InputOutage::Kind;
    wavein::InputOutage outage;
    while (wavein::waveInput().takeOutage(WaveIn, &outage) == wavein::MMSYSERR_NOERROR && outage.kind != Kind::None) {
        std::string line = "Audio lost in " + FileName + ": ";
        if (outage.kind == Kind::Failed) {
            line += "the sound input failed (" + outage.reason + "); reopening it\n";
            // What came before the failure goes to the file now: nothing more
            // may come to push it out for a long while.
            if (FileIsOpen && !Riff.Flush())
                noteWriteFailed(0);
            bytesSinceFlush_ = 0;
        } else if (outage.kind == Kind::StillDown) {
            line += "the sound input is still down after " + secondsText(outage.down) + " s (" + outage.reason +
                    "); still reopening it\n";
        } else {
            line += "the sound input is back after " + secondsText(outage.down) + " s; " +
                    std::to_string(outage.framesLost) + " frames lost\n";
            // Counted by the take, and said here: not again as a loss of its own.
            framesLostSeen_ += outage.framesLost;
            // The first audio after the return goes to the file with the
            // buffer that brings it, not a second later: whoever watches the
            // log sees the input back at once.
            bytesSinceFlush_ = UINT64_MAX / 2;
        }
        debug::write(line, debug::Priority::Warning);
    }
}

void CPeltavoxCtrl::reportInputLosses()
{
    reportInputOutages();
    const std::uint64_t total = wavein::framesLostSinceStart();
    if (total > framesLostSeen_) {
        debug::write("Audio lost in " + FileName + ": " + std::to_string(total - framesLostSeen_) +
                         " frames the sound input could not keep\n",
                     debug::Priority::Warning);
    }
    framesLostSeen_ = total;
}

void CPeltavoxCtrl::WriteRecordedData(const char* bytes, std::uint32_t count)
{
    if (!FileIsOpen)
        return;
    // A buffer that cannot be written (a full disk) is left out whole, the file
    // and its sizes stay as they were, and recording goes on: the next buffer
    // is written where this one would have gone.
    const auto n = static_cast<std::int32_t>(std::min<std::uint32_t>(count, INT32_MAX));
    if (Riff.Write(bytes, n) != n) {
        noteWriteFailed(count);
        if (!fileHasAudio_)
            framesBeforeFile_ += count / static_cast<std::uint32_t>(std::max<std::int16_t>(BlockAlign, 1));
        return;
    }
    noteWriteSucceeded();
    if (!fileHasAudio_) {
        fileHasAudio_ = true;
        noteFileFirstFrame();
    }

    const std::uint64_t perSecond = static_cast<std::uint64_t>(std::max<std::int32_t>(AvgBytesPerSec, 1));
    bytesSinceFlush_ += count;
    bytesSinceDiskSync_ += count;
    if (bytesSinceFlush_ >= kSizeUpdateSeconds * perSecond) {
        // The partial load goes out and the sizes follow it; one that cannot go
        // out stays buffered for the next write.
        if (!Riff.Flush())
            noteWriteFailed(0);
        bytesSinceFlush_ = 0;
    }
    if (bytesSinceDiskSync_ >= kDiskSyncSeconds * perSecond) {
        if (!Riff.SyncToDisk())
            noteWriteFailed(0);
        bytesSinceDiskSync_ = 0;
    }
}

void CPeltavoxCtrl::takeDeviceFirstFrame()
{
    if (deviceFirstFrame_ || !WaveIn)
        return;
    std::optional<wavein::StreamFrame> first;
    if (wavein::waveInput().firstFrameTime(WaveIn, &first) == wavein::MMSYSERR_NOERROR)
        deviceFirstFrame_ = first;
}

void CPeltavoxCtrl::noteFileFirstFrame()
{
    // A device that cannot say leaves the property empty: no time is better
    // than one taken from when the buffer happened to come back.
    if (!deviceFirstFrame_)
        return;
    const std::uint64_t rate = static_cast<std::uint64_t>(std::max<std::int32_t>(SamplesPerSec, 1));
    const std::uint64_t later = framesBeforeFile_;
    const auto offset = static_cast<std::int64_t>(later / rate * 1'000'000 + (later % rate * 1'000'000 + rate / 2) / rate);
    firstFrameText_ = peltavox::formatFirstFrameTime(
        {deviceFirstFrame_->unixMicros + offset, deviceFirstFrame_->stream, deviceFirstFrame_->frame + later});
}

void CPeltavoxCtrl::CloseOutputFile()
{
    if (!FileIsOpen)
        return;
    // Every buffer still held has been returned by the device's reset, in order:
    // a full one whose notification has not been handled yet, then the one the
    // device was filling. All of their audio belongs in the file.
    for (wavein::WaveHdr* buffer : queued_)
        if (buffer->bytesRecorded != 0)
            WriteRecordedData(buffer->data, buffer->bytesRecorded);
    const std::uint32_t buffered = Riff.BytesBuffered();
    Riff.Ascend();
    // What cannot reach the file at close is lost; the file keeps sizes that
    // cover what it holds.
    if (!Riff.Close())
        noteWriteFailed(buffered);
    endWriteFailures();
    FileIsOpen = 0;
}
