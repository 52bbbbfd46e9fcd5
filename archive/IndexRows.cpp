/*
 * Maps rows of the logs, minutes and events tables to structs, and structs to the parameters of
 * the writes. Everything hangs on position: each query function selects a fixed column list, the
 * matching read function takes those columns by number from 0, and the bind function numbers its
 * parameters from 1 in the order of the INSERT. No name is checked along the way, so a column
 * added or moved must change in the list, the SQL, the read and the bind together. A mismatch may
 * still run and put values into the wrong fields.
 */
#include "archive/IndexRows.h"


namespace archive {
namespace {

// The place in this list is the number readLog uses: id is 0, loudness_done is 17. end_us is
// written by bindLog but not selected, as no field of the struct takes it.
constexpr const char* kLogColumns =
    "id, drive, native_path, name, samples_per_sec, bits_per_sample, channels, frames, ending, "
    "first_frame_us, time_precision, chain, chain_frame, chain_origin_us, file_device, file_inode, present, "
    "loudness_done";

// The same order as kInsertMinute, so column n here is parameter n + 1 there: peak_dbfs is column
// 4 and ?5.
constexpr const char* kMinuteColumns =
    "log_id, minute, start_us, frames, peak_dbfs, rms_dbfs, momentary_max_lufs, short_term_max_lufs";

// The id comes first and is not inserted, so column n here is also parameter ?n of kInsertEvent:
// kind is column 2 and ?2.
constexpr const char* kEventColumns = "id, time_us, kind, log_id, drive, log, detail, frames";

// These words are stored in time_precision. If "device" were changed here alone, precisionFromName
// would read the new rows as exact to the second only.
const char* precisionName(TimePrecision precision)
{
    return precision == TimePrecision::Device ? "device" : "second";
}

// A word this build does not know (written by a newer one) reads as the less
// exact: the time is then trusted to the second only.
TimePrecision precisionFromName(const std::string& name)
{
    return name == "device" ? TimePrecision::Device : TimePrecision::Second;
}

// The parts are joined as plain text and nothing is escaped. An empty `rest` selects the whole
// table.
std::string query(const char* columns, const char* table, const char* rest)
{
    return std::string("SELECT ") + columns + " FROM " + table + " " + rest;
}

} // namespace

// end_us stands at ?10, after first_frame_us, so the numbers part from readLog's there:
// first_frame_us is column 9 and ?9, but time_precision is column 10 and ?11.
const char* const kInsertLog =
    "INSERT INTO logs (drive, native_path, name, samples_per_sec, bits_per_sample, channels, frames, ending, "
    "first_frame_us, end_us, time_precision, chain, chain_frame, chain_origin_us, file_device, file_inode, present, "
    "loudness_done) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)";

// Keeps the ?1 .. ?18 of kInsertLog, so that bindLog serves both. Every column but the id is
// overwritten: the struct must hold the full row, or fields left at their defaults replace what
// was stored.
const char* const kUpdateLog =
    "UPDATE logs SET drive = ?1, native_path = ?2, name = ?3, samples_per_sec = ?4, bits_per_sample = ?5, "
    "channels = ?6, frames = ?7, ending = ?8, first_frame_us = ?9, end_us = ?10, time_precision = ?11, "
    "chain = ?12, chain_frame = ?13, chain_origin_us = ?14, file_device = ?15, file_inode = ?16, present = ?17, "
    "loudness_done = ?18 WHERE id = ?19";

const char* const kInsertMinute =
    "INSERT INTO minutes (log_id, minute, start_us, frames, peak_dbfs, rms_dbfs, momentary_max_lufs, "
    "short_term_max_lufs) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";

const char* const kInsertEvent =
    "INSERT INTO events (time_us, kind, log_id, drive, log, detail, frames) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";

std::string logQuery(const char* rest)
{
    return query(kLogColumns, "logs", rest);
}

std::string minuteQuery(const char* rest)
{
    return query(kMinuteColumns, "minutes", rest);
}

std::string eventQuery(const char* rest)
{
    return query(kEventColumns, "events", rest);
}

IndexedLog readLog(const Statement& row)
{
    IndexedLog log;
    log.id = row.integer(0);
    log.drive = row.text(1);
    log.nativePath = row.text(2);
    log.name = row.text(3);
    log.samplesPerSec = static_cast<int>(row.integer(4));
    log.bitsPerSample = static_cast<int>(row.integer(5));
    log.channels = static_cast<int>(row.integer(6));
    log.frames = row.integer(7);
    // An ending word that is not recognised reads as Unknown, so one odd value does not cost the
    // whole row.
    log.ending = endingFromName(row.text(8)).value_or(LogEnding::Unknown);
    log.firstFrameUs = row.integer(9);
    log.precision = precisionFromName(row.text(10));
    log.chain = row.integer(11);
    log.chainFrame = row.integer(12);
    log.chainOriginUs = row.integer(13);
    // SQLite's integers are signed; the identity's bits are kept as they are.
    log.fileDevice = static_cast<std::uint64_t>(row.integer(14));
    log.fileInode = static_cast<std::uint64_t>(row.integer(15));
    log.present = row.integer(16) != 0;
    log.loudnessDone = row.integer(17) != 0;
    return log;
}

void bindLog(Statement& statement, const IndexedLog& log)
{
    statement.bind(1, log.drive);
    statement.bind(2, log.nativePath);
    statement.bind(3, log.name);
    statement.bind(4, std::int64_t{log.samplesPerSec});
    statement.bind(5, std::int64_t{log.bitsPerSample});
    statement.bind(6, std::int64_t{log.channels});
    statement.bind(7, log.frames);
    statement.bind(8, std::string(endingName(log.ending)));
    statement.bind(9, log.firstFrameUs);
    // Worked out from the log at each bind, so there is no separate end for callers to keep in
    // step when they change the start or the frames.
    statement.bind(10, audioEndUs(log));
    statement.bind(11, std::string(precisionName(log.precision)));
    statement.bind(12, log.chain);
    statement.bind(13, log.chainFrame);
    statement.bind(14, log.chainOriginUs);
    // A value with its top bit set is stored as a negative number: all 64 bits set is stored as
    // -1, and readLog's cast back gives the same bits again.
    statement.bind(15, static_cast<std::int64_t>(log.fileDevice));
    statement.bind(16, static_cast<std::int64_t>(log.fileInode));
    statement.bind(17, std::int64_t{log.present ? 1 : 0});
    statement.bind(18, std::int64_t{log.loudnessDone ? 1 : 0});
}

MinuteLevels readMinute(const Statement& row)
{
    MinuteLevels minute;
    minute.logId = row.integer(0);
    minute.minute = static_cast<int>(row.integer(1));
    minute.startUs = row.integer(2);
    minute.frames = row.integer(3);
    minute.peakDbfs = row.real(4);
    minute.rmsDbfs = row.real(5);
    minute.momentaryMaxLufs = row.real(6);
    minute.shortTermMaxLufs = row.real(7);
    return minute;
}

void bindMinute(Statement& statement, std::int64_t logId, const MinuteLevels& minute)
{
    statement.bind(1, logId);
    statement.bind(2, std::int64_t{minute.minute});
    statement.bind(3, minute.startUs);
    statement.bind(4, minute.frames);
    statement.bind(5, minute.peakDbfs);
    statement.bind(6, minute.rmsDbfs);
    statement.bind(7, minute.momentaryMaxLufs);
    statement.bind(8, minute.shortTermMaxLufs);
}

ArchiveEvent readEvent(const Statement& row)
{
    ArchiveEvent event;
    event.id = row.integer(0);
    event.timeUs = row.integer(1);
    event.kind = row.text(2);
    event.logId = row.integer(3); // NULL reads as 0: no log
    event.drive = row.text(4);
    event.log = row.text(5);
    event.detail = row.text(6);
    event.frames = row.integer(7);
    return event;
}

void bindEvent(Statement& statement, const ArchiveEvent& event)
{
    statement.bind(1, event.timeUs);
    statement.bind(2, event.kind);
    // Id 0 stands for an event without a log. It is stored as NULL so that it does not look like a
    // reference to a row 0; readEvent turns it back into 0.
    if (event.logId == 0)
        statement.bindNull(3);
    else
        statement.bind(3, event.logId);
    statement.bind(4, event.drive);
    statement.bind(5, event.log);
    statement.bind(6, event.detail);
    statement.bind(7, event.frames);
}

} // namespace archive
