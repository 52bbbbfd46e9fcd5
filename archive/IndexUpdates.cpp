// The rows and events of the program's calls.

#include "archive/IndexUpdates.h"

#include "archive/LogFromFile.h"

namespace archive {
namespace {

// A read that found nothing may have failed: the index says which.
bool readFailed(const ArchiveIndex& index) { return index.failure() != ArchiveIndex::Failure::None; }

// Rounds to the nearest microsecond by adding half the rate before dividing: 1 frame at 48000 is
// (1000000 + 24000) / 48000 = 21, where plain division gives 20. The rate must be above 0. The
// product is made in 128 bits because a signed 64-bit one would overflow after about six years of
// frames at 48000.
std::int64_t framesToUs(std::uint64_t frames, int samplesPerSec)
{
    const __int128 us = (static_cast<__int128>(frames) * 1'000'000 + samplesPerSec / 2) / samplesPerSec;
    return static_cast<std::int64_t>(us);
}

// True when the event got an id. The path is kept beside the log's id, so an event with no row (id
// 0) still names its file.
bool addEvent(ArchiveIndex& index, const char* kind, std::int64_t logId, const std::string& drive,
              const std::string& nativePath, std::int64_t timeUs, std::string detail = {}, std::int64_t frames = 0)
{
    ArchiveEvent event;
    event.timeUs = timeUs;
    event.kind = kind;
    event.logId = logId;
    event.drive = drive;
    event.log = nativePath;
    event.detail = std::move(detail);
    event.frames = frames;
    return index.addEvent(event) != 0;
}

// The row of a file the program has renamed or made whole: by its old path,
// by its file, by its new path.
std::optional<IndexedLog> rowOf(ArchiveIndex& index, const std::string& oldPath, const std::string& newPath)
{
    // The old path comes first, as the row normally still stands under the recording name. The
    // file's identity finds a row that CatalogueSync has already moved, and the new path is the
    // last resort. A failed read looks like no row here, so callers ask readFailed when nothing
    // comes back.
    if (std::optional<IndexedLog> row = index.logAtPath(oldPath))
        return row;
    if (const std::optional<FileIdentity> identity = fileIdentity(newPath))
        if (std::optional<IndexedLog> row = index.logOfFile(identity->device, identity->inode))
            return row;
    return index.logAtPath(newPath);
}

// The row for a finished file whose start the index did not see.
IndexedLog rowFromFile(const std::string& drive, const std::string& nativePath)
{
    FileLog found = logFromFile(drive, nativePath);
    if (found.ok)
        return found.log;
    // The file could not be read as a log, so the row is made from its path alone: rate, channels
    // and frames keep their defaults, and a name without a start stamp gives a start of 0.
    IndexedLog log;
    log.drive = drive;
    log.nativePath = nativePath;
    log.name = fileNameOf(nativePath);
    log.firstFrameUs = startUsFromName(log.name).value_or(0);
    return log;
}

// Follows the file to its finished name and takes its frames: those given, or
// (none given) those its header says.
void moveTo(IndexedLog& row, const std::string& nativePath, std::int64_t frames)
{
    // Changes only the struct; the caller must still store it with updateLog or addLog.
    row.nativePath = nativePath;
    row.name = fileNameOf(nativePath);
    row.present = true;
    // When the file cannot be looked up, the identity already in the row stays.
    if (const std::optional<FileIdentity> identity = fileIdentity(nativePath)) {
        row.fileDevice = identity->device;
        row.fileInode = identity->inode;
    }
    // Zero counts as none given, just like a negative number. If the header cannot be read either,
    // the row keeps the frames it had.
    if (frames > 0)
        row.frames = frames;
    else if (const FileLog found = logFromFile(row.drive, nativePath); found.ok)
        row.frames = found.log.frames;
}

} // namespace

// Hands each id out once: finished logs 7 and then 8 come back as 8, 7, and the list is emptied.
// The writer's worker calls this after every write that succeeded.
std::vector<std::int64_t> IndexUpdates::takeLoudnessDue()
{
    std::vector<std::int64_t> due(loudnessDue_.rbegin(), loudnessDue_.rend());
    loudnessDue_.clear();
    return due;
}

// Adds the row that the later calls for this log look up by its path, and tells "log-started".
bool IndexUpdates::logStarted(ArchiveIndex& index, const RecordedLog& log, std::int64_t timeUs)
{
    std::optional<IndexedLog> known = index.logAtPath(log.nativePath);
    if (!known && readFailed(index))
        return false;
    // A row still recording, with no chain and no frames, has been touched by neither
    // firstFrameKnown nor logFinished, so it is taken for the one this call made before.
    if (known && known->ending == LogEnding::Recording && known->chain == 0 && known->frames == 0)
        return true; // this very call, made again
    // A row of an earlier log under this recording name, never finished: that file is gone.
    if (known && !index.markGone(known->id))
        return false;
    IndexedLog row;
    row.drive = log.drive;
    row.nativePath = log.nativePath;
    row.name = fileNameOf(log.nativePath);
    row.samplesPerSec = log.samplesPerSec;
    row.bitsPerSample = log.bitsPerSample;
    row.channels = log.channels;
    row.ending = LogEnding::Recording;
    // A provisional start: the stamp in the name, or the time of the call when the name has none.
    // firstFrameKnown replaces it when the device's time is known.
    row.firstFrameUs = startUsFromName(row.name).value_or(timeUs);
    row.precision = TimePrecision::Second;
    // Stored now so that the row can be found by its file once the file has been renamed.
    if (const std::optional<FileIdentity> identity = fileIdentity(log.nativePath)) {
        row.fileDevice = identity->device;
        row.fileInode = identity->inode;
    }
    // The id must be in place before the event refers to it, and a row that was not added gets no
    // event.
    row.id = index.addLog(row);
    return row.id != 0 && addEvent(index, "log-started", row.id, row.drive, row.nativePath, timeUs);
}

// Replaces the start taken from the name with one counted in frames from the origin of the
// stream's chain.
bool IndexUpdates::firstFrameKnown(ArchiveIndex& index, const std::string& nativePath, std::int64_t firstFrameUs,
                                   std::uint64_t stream, std::uint64_t streamFrame)
{
    std::optional<IndexedLog> row = index.logAtPath(nativePath);
    if (!row)
        return !readFailed(index); // a log the index never saw begin has no place to take
    // framesToUs divides by the rate, so a row without one keeps the start it has.
    if (row->samplesPerSec <= 0)
        return true;
    auto chain = chains_.find(stream);
    // A change of rate begins a new chain even within one stream, because frame numbers at two
    // rates cannot be counted from one origin.
    if (chain == chains_.end() || chain->second.samplesPerSec != row->samplesPerSec) {
        // The origin is the time of the stream's frame 0, reckoned back from this log. At 48000, a
        // log starting at frame 48000 and 5000000 us puts it at 4000000; a later log at frame
        // 2928000, 61 seconds in, then starts at 65000000.
        const Chain first{row->id, firstFrameUs - framesToUs(streamFrame, row->samplesPerSec), row->samplesPerSec};
        chain = chains_.insert_or_assign(stream, first).first;
    }
    row->chain = chain->second.id;
    row->chainFrame = static_cast<std::int64_t>(streamFrame);
    row->chainOriginUs = chain->second.originUs;
    // The time passed in counts only for the log that founds the chain. Later logs are placed by
    // frame count alone, so jitter in their reported times opens no gap or overlap between them.
    row->firstFrameUs = chain->second.originUs + framesToUs(streamFrame, row->samplesPerSec);
    row->precision = TimePrecision::Device;
    // If this fails, the chain stays in the map, and a repeated call finds it and reaches the same
    // values.
    return index.updateLog(*row);
}

bool IndexUpdates::logFinished(ArchiveIndex& index, const std::string& recordingPath, const std::string& finishedPath,
                               LogEnding ending, std::int64_t frames, std::int64_t timeUs)
{
    // An empty finished path means that the file keeps its recording name.
    const std::string& path = finishedPath.empty() ? recordingPath : finishedPath;
    std::optional<IndexedLog> row = rowOf(index, recordingPath, path);
    if (!row && readFailed(index))
        return false;
    if (row) {
        moveTo(*row, path, frames);
        row->ending = ending;
        if (!index.updateLog(*row))
            return false;
    } else {
        // The drive is not known here and stays empty; keepKnown fills it in when the catalogue
        // lists the file.
        row = rowFromFile("", path);
        // Repeated for a new row too, so that the caller's frame count wins over the header's and
        // the identity is stored.
        moveTo(*row, path, frames);
        row->ending = ending;
        row->id = index.addLog(*row);
        if (row->id == 0)
            return false;
    }
    // Told before the log is queued for loudness: a failure returns here, so a repeated call does
    // not queue it twice.
    if (!addEvent(index, "log-finished", row->id, row->drive, path, timeUs, endingName(ending)))
        return false;
    loudnessDue_.push_back(row->id);
    return true;
}

// Works like logFinished for a file made whole afterwards, but rebuilds the recording name from
// the finished one to find the row.
bool IndexUpdates::logRecovered(ArchiveIndex& index, const std::string& drive, const std::string& finishedPath,
                                std::int64_t timeUs)
{
    // The recording name it had: its start stamp, a blank and ".wav", in its folder.
    const std::string name = fileNameOf(finishedPath);
    // "/d/123456789012 x.wav" gives the folder "/d/" and the recording path "/d/123456789012
    // .wav". A name shorter than 12 characters is taken whole, as substr stops at its end.
    const std::string folder = finishedPath.substr(0, finishedPath.size() - name.size());
    const std::string recordingPath = folder + name.substr(0, 12) + " .wav";
    std::optional<IndexedLog> row = rowOf(index, recordingPath, finishedPath);
    if (!row && readFailed(index))
        return false;
    const bool known = row.has_value();
    if (!known)
        row = rowFromFile(drive, finishedPath);
    // Set before moveTo, which passes the row's drive on when it reads the header.
    row->drive = drive;
    // -1 asks for the header's count, which replaces the one stored earlier if the header can be
    // read.
    moveTo(*row, finishedPath, -1);
    row->ending = LogEnding::Recovered;
    // A known row is updated and a new one added, its id kept for the event and the loudness
    // queue.
    if (known ? !index.updateLog(*row) : (row->id = index.addLog(*row)) == 0)
        return false;
    if (!addEvent(index, "log-recovered", row->id, drive, finishedPath, timeUs))
        return false;
    loudnessDue_.push_back(row->id);
    return true;
}

// Marks the row gone, if there is one, and tells who deleted the log, with `why` as the event's
// detail.
bool IndexUpdates::logDeleted(ArchiveIndex& index, const std::string& nativePath, bool byOperator,
                              const std::string& why, std::int64_t timeUs)
{
    const std::optional<IndexedLog> row = index.logAtPath(nativePath);
    if (!row && readFailed(index))
        return false;
    if (row && !index.markGone(row->id))
        return false;
    // The deletion is told even when the index has no row for the path: the event then has id 0
    // and an empty drive.
    return addEvent(index, byOperator ? "deleted-by-operator" : "deleted-by-ring-buffer", row ? row->id : 0,
                    row ? row->drive : std::string(), nativePath, timeUs, why);
}

bool IndexUpdates::audioLost(ArchiveIndex& index, std::int64_t frames, const std::string& nativePath,
                             const std::string& drive, std::int64_t timeUs)
{
    const std::optional<IndexedLog> row = nativePath.empty() ? std::nullopt : index.logAtPath(nativePath);
    if (!row && readFailed(index))
        return false;
    // The row gives only its id; the drive is the caller's, so a loss without a log can still name
    // one. The frames lost go into the event, and the log's own row is not changed.
    return addEvent(index, "audio-lost", row ? row->id : 0, drive, nativePath, timeUs, {}, frames);
}

bool IndexUpdates::alarmChanged(ArchiveIndex& index, bool raised, const std::string& alarm, const std::string& text,
                                const std::string& nativePath, const std::string& drive, std::int64_t timeUs)
{
    const std::optional<IndexedLog> row = nativePath.empty() ? std::nullopt : index.logAtPath(nativePath);
    if (!row && readFailed(index))
        return false;
    // Raising and clearing are two separate events, with nothing here to pair them but the alarm's
    // name at the front of the detail: alarm "disk" with text "full" gives "disk: full", and
    // without text just "disk".
    return addEvent(index, raised ? "alarm-raised" : "alarm-cleared", row ? row->id : 0, drive, nativePath, timeUs,
                    text.empty() ? alarm : alarm + ": " + text);
}

} // namespace archive
