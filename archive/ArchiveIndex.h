#pragma once
// The archive index: what is known of every log beyond its file, in one SQLite
// database (WAL mode) that the program writes and every tool reads.
//
// The index is a cache of the log files, never their master: listing,
// playing, deleting and auto-deleting work from the files alone, and every row
// can be made again from a log's name and header (with its time then known to
// the second only). Deleting the database loses the exact times, the loudness
// already computed and the events; nothing of the audio.
//
// Times are wall-clock microseconds since 1970-01-01 00:00 UTC.
//
// What holds for every call:
//   - an index that is not open (problem() says why) does nothing and answers
//     with nothing (0, nullopt, empty lists); no call throws;
//   - a call that fails (a full disk, a lock held too long, a file corrupted
//     since it was opened) returns its failure (false, 0, nullopt), sets
//     problem(), and leaves the database as it was before the call (each write
//     is one transaction);
//   - an index opened for reading never writes, never creates the file and
//     never migrates; it answers from a schema of kSchemaVersion only;
//   - one object is used by one thread at a time; readers in other processes
//     never block the writer (WAL), and the writer's waits for a lock are
//     bounded (busy timeout), never unbounded.
//
// The schema is numbered (PRAGMA user_version); opening for writing applies the
// migrations from the file's version up to kSchemaVersion, each in one
// transaction, in order. A file of a newer version than this build knows is
// left alone: the index is not open, and problem() says so.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace archive {

inline constexpr int kSchemaVersion = 1;

// How a log came to its end.
enum class LogEnding {
    Recording, // not finished yet (the row of a running log)
    Rollover,  // its length or its drive's reserve reached, or its file gone
    Stop,      // a stop request
    Exit,      // the program's closing
    Recovered, // finished at a start after a crash, a kill or a power loss
    Unknown,   // found on a drive, not recorded by this program's index
};
const char* endingName(LogEnding ending); // "rollover", "stop", ...
std::optional<LogEnding> endingFromName(const std::string& name);

// How exactly firstFrameUs is known.
enum class TimePrecision {
    Device, // from the sound input's time stamps (within tens of ms), exact
            // to the frame against the other logs of its chain
    Second, // from the log's name only: the second its recording began
};

struct IndexedLog {
    std::int64_t id = 0;        // 0 until the index has the row
    std::string drive;          // "C:"
    std::string nativePath;     // the file, where it was last seen
    std::string name;           // its file name ("270102143000  - 143100.wav")
    int samplesPerSec = 0;
    int bitsPerSample = 0;
    int channels = 0;
    std::int64_t frames = 0;    // the audio frames its header says it holds
    LogEnding ending = LogEnding::Unknown;
    std::int64_t firstFrameUs = 0;
    TimePrecision precision = TimePrecision::Second;
    // Logs of one unbroken capture stream share a chain (0: a log of its own).
    // The log's first frame is frame chainFrame of the chain, whose frame 0 was
    // captured at chainOriginUs, so that within a chain a frame's time is
    // chainOriginUs + (chainFrame + n) / samplesPerSec exactly, and
    // firstFrameUs is that of n = 0, rounded to the microsecond.
    std::int64_t chain = 0;
    std::int64_t chainFrame = 0;
    std::int64_t chainOriginUs = 0;
    // The file's identity, to follow it when it is renamed (st_dev, st_ino).
    std::uint64_t fileDevice = 0;
    std::uint64_t fileInode = 0;
    bool present = true;        // false once it has gone (deleted, lost)
    bool loudnessDone = false;  // its minutes are in the index
};

// The time just past a log's last frame: firstFrameUs plus its length rounded
// up, so that "ends after t" is exact for a whole microsecond t. A log of no
// frames or of rate 0 ends where it begins; the sum saturates rather than
// overflows. Every reader of a log's span takes its end from here (the
// index's end_us column, which its queries select by, and veldoran-web's
// days and minutes).
std::int64_t audioEndUs(const IndexedLog& log);

// One minute of a log's audio: frames [minute * 60 * rate, + 60 * rate) of
// it, the last one shorter. Levels of digital silence are nullopt.
struct MinuteLevels {
    std::int64_t logId = 0;
    int minute = 0;
    std::int64_t startUs = 0;
    std::int64_t frames = 0;
    std::optional<double> peakDbfs;
    std::optional<double> rmsDbfs;
    std::optional<double> momentaryMaxLufs; // EBU R128, 400 ms windows
    std::optional<double> shortTermMaxLufs; // EBU R128, 3 s windows
};

// What happened, one row each.
struct ArchiveEvent {
    std::int64_t id = 0;
    std::int64_t timeUs = 0;
    // "log-started", "log-finished", "log-recovered", "log-added" (found on a
    // drive), "log-renamed", "log-gone" (gone behind the program's back),
    // "deleted-by-operator", "deleted-by-ring-buffer", "audio-lost",
    // "alarm-raised", "alarm-cleared".
    std::string kind;
    std::int64_t logId = 0;     // 0: no log
    std::string drive;
    std::string log;            // the log's file, as it was then
    std::string detail;         // words: a reason, an alarm's name and text
    std::int64_t frames = 0;    // audio lost: its frames
};

class ArchiveIndex {
public:
    enum class Mode { Write, Read };

    // $XDG_DATA_HOME/veldoran/archive.db (~/.local/share when it is not set).
    static std::string defaultPath();

    // Write: makes the folder and the file as needed, sets WAL, migrates.
    // Read: opens an existing file of kSchemaVersion only.
    ArchiveIndex(std::string path, Mode mode);
    ~ArchiveIndex();
    ArchiveIndex(const ArchiveIndex&) = delete;
    ArchiveIndex& operator=(const ArchiveIndex&) = delete;

    // What kind of trouble problem() describes, so that the caller can decide
    // without reading its words: a corrupt file may be moved aside and begun
    // again, a locked one tried again later, a newer one must be left alone.
    enum class Failure {
        None,
        Missing,     // Mode::Read: there is no file (or no index in it yet)
        NewerSchema, // made by a newer build: left alone
        OlderSchema, // Mode::Read: the program has not migrated it yet
        Corrupt,     // not a database, or damaged
        Locked,      // another connection held a lock past the busy timeout
        Other,       // I/O, permissions, a full disk, a refused write
    };

    bool isOpen() const;
    // Why it is not open, or why the last call failed; "" otherwise.
    const std::string& problem() const;
    Failure failure() const;
    const std::string& path() const;
    // The file's schema version as opened (0: none).
    int schemaVersion() const;

    // Writes. A log's row is added with id 0 and returns its id (0: failed);
    // an update finds it by its id.
    std::int64_t addLog(const IndexedLog& log);
    bool updateLog(const IndexedLog& log);
    bool markGone(std::int64_t logId);
    // Replaces every minute of the log and sets its loudnessDone.
    bool replaceMinutes(std::int64_t logId, const std::vector<MinuteLevels>& minutes);
    std::int64_t addEvent(const ArchiveEvent& event);

    // Reads.
    std::optional<IndexedLog> log(std::int64_t id);
    std::optional<IndexedLog> logAtPath(const std::string& nativePath); // a present one
    // Likewise; (0, 0), a row's identity not known, names no file.
    std::optional<IndexedLog> logOfFile(std::uint64_t device, std::uint64_t inode);
    // Present logs, in the order of their first frames.
    std::vector<IndexedLog> presentLogs();
    // Present logs whose audio overlaps [fromUs, toUs), in the order of their
    // first frames. A log's audio is [firstFrameUs, firstFrameUs + frames /
    // samplesPerSec); a log of no frames or of rate 0 has none.
    std::vector<IndexedLog> logsBetween(std::int64_t fromUs, std::int64_t toUs);
    // How many logs logsBetween gives for the range, counted in the index
    // without reading their rows (a day's count among a year of logs).
    std::int64_t logCountBetween(std::int64_t fromUs, std::int64_t toUs);
    // The present log of audio whose first frame is the latest before `us`
    // (ties: the highest id), found through the index of first frames, so
    // that walking back from day to day costs one lookup per day that holds
    // logs, however many logs there are.
    std::optional<IndexedLog> lastLogBefore(std::int64_t us);
    // The latest end of the audio of the present logs that begin before `us`
    // (a log that began earlier may end later than lastLogBefore's: a clock
    // set wrong, a copy), found through the index of first frames among the
    // logs that begin within the longest present log's length before the
    // last start; nullopt when none has audio, or on a failure.
    std::optional<std::int64_t> latestEndBefore(std::int64_t us);
    // Present logs without their minutes, the oldest first, at most `limit`;
    // a log still recording is not among them, as its audio is not all there.
    std::vector<IndexedLog> logsWithoutLoudness(int limit);
    std::vector<MinuteLevels> minutes(std::int64_t logId);
    // Minutes of present logs that begin in [fromUs, toUs), in time order.
    std::vector<MinuteLevels> minutesBetween(std::int64_t fromUs, std::int64_t toUs);
    std::vector<ArchiveEvent> eventsBetween(std::int64_t fromUs, std::int64_t toUs);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace archive
