#pragma once
// The program's door to the archive index: every call returns at once, on the
// user-interface thread, and what it asks for is done on a worker thread of
// its own that owns the index (ArchiveIndex, Mode::Write). Recording never
// waits for it: a slow disk, a reader holding a lock, a corrupt file only delay
// the index or leave it out, with a warning line on the debug channel (once,
// then at most once a minute while it lasts).
//
// The worker, in this order: the writes asked for, in the order asked; then,
// at low CPU and I/O priority and only while no write waits, the loudness of
// logs whose minutes are not in the index (the log just finished first, then
// the ones found without them), computed from their files. The worker thread
// runs at nice 19; its disk reads and writes are of the lowest best-effort
// level, and of the idle class while it measures (ioprio_set, for the thread
// alone), so that a busy disk serves the recording first.
//
// The database: missing is made; of a newer schema than this build knows, it is
// left alone and nothing is written; unreadable or corrupt, it is moved aside
// (to "archive.db.corrupt-YYYYMMDDHHMMSS" beside it) and a new one is begun, so
// that the index builds itself again from the logs; locked by another writer,
// it is opened again later (every minute). Each of these is one warning line.

#include "archive/ArchiveIndex.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace archive {

// A log as the program knows it at its start and at its end.
struct RecordedLog {
    std::string drive;       // "C:"
    std::string nativePath;  // the file, under its recording name or finished
    int samplesPerSec = 0;
    int bitsPerSample = 0;
    int channels = 0;
};

// A log on a drive, as the catalogue lists it.
struct ListedLog {
    std::string drive;
    std::string nativePath;
};

class IndexWriter {
public:
    struct Timing {
        // How long a database that cannot be used (locked, failing) is left
        // before it is opened again.
        std::chrono::milliseconds retry = std::chrono::minutes(1);
    };

    explicit IndexWriter(std::string databasePath = ArchiveIndex::defaultPath());
    IndexWriter(std::string databasePath, const Timing& timing);
    // Finishes the writes asked for (at most a few seconds), then stops.
    ~IndexWriter();
    IndexWriter(const IndexWriter&) = delete;
    IndexWriter& operator=(const IndexWriter&) = delete;

    // A log began recording.
    void logStarted(const RecordedLog& log, std::int64_t timeUs);
    // Its first frame's time by the input's time stamps (FirstFrameTime), as
    // soon as the program knows it; stream and frame as there.
    void firstFrameKnown(const std::string& nativePath, std::int64_t firstFrameUs, std::uint64_t stream,
                         std::uint64_t streamFrame);
    // It has its finished name at `finishedPath`, `frames` as its header says
    // (0 or less: not known, and read from the file's header by the worker).
    void logFinished(const std::string& recordingPath, const std::string& finishedPath, LogEnding ending,
                     std::int64_t frames, std::int64_t timeUs);
    // A log cut off by a crash was made whole at start-up.
    void logRecovered(const std::string& drive, const std::string& finishedPath, std::int64_t timeUs);
    // The operator deleted it, or the ring buffer did to make room on `why`
    // (for instance "no room on C:").
    void logDeleted(const std::string& nativePath, bool byOperator, const std::string& why, std::int64_t timeUs);
    void audioLost(std::int64_t frames, const std::string& nativePath, const std::string& drive,
                   std::int64_t timeUs);
    void alarmChanged(bool raised, const std::string& alarm, const std::string& text, const std::string& nativePath,
                      const std::string& drive, std::int64_t timeUs);
    // The logs on the drives now: those the index does not know are added
    // from their names and headers (TimePrecision::Second), a known file
    // found under another name is followed, a known log no longer listed is
    // marked gone (an event each).
    void catalogueChanged(std::vector<ListedLog> logs);
    // The same with the list made by `list` on the worker's thread: a caller
    // whose catalogue is compact hands over a copy of it and spares its own
    // thread the paths of every log (half a million for a year of one-minute
    // logs, at every rollover).
    void catalogueChangedFrom(std::function<std::vector<ListedLog>()> list);

    // For tests: blocks until every write asked for so far is done (and, with
    // `loudnessToo`, every loudness computation it led to).
    void waitUntilIdle(bool loudnessToo = false);
    // The database's state as the worker last saw it: "" when in use, else why not.
    std::string problem() const;

private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
};

} // namespace archive
