#include "archive/ArchiveSchema.h"

#include "archive/ArchiveIndex.h"
#include "archive/SqliteStatement.h"

#include <sqlite3.h>

#include <iterator>

namespace archive {
namespace {

// Times are microseconds since 1970-01-01 00:00 UTC; words rather than numbers
// for what an operator reading the file with sqlite3 must understand (a log's
// ending, its time's precision, an event's kind). end_us is first_frame_us plus
// the log's length rounded up, kept with the row so that a range is found from
// two indexed columns.
constexpr const char* kVersion1 = R"sql(
CREATE TABLE logs (
    id INTEGER PRIMARY KEY,
    drive TEXT NOT NULL,
    native_path TEXT NOT NULL,
    name TEXT NOT NULL,
    samples_per_sec INTEGER NOT NULL,
    bits_per_sample INTEGER NOT NULL,
    channels INTEGER NOT NULL,
    frames INTEGER NOT NULL,
    ending TEXT NOT NULL,
    first_frame_us INTEGER NOT NULL,
    end_us INTEGER NOT NULL,
    time_precision TEXT NOT NULL,
    chain INTEGER NOT NULL DEFAULT 0,
    chain_frame INTEGER NOT NULL DEFAULT 0,
    chain_origin_us INTEGER NOT NULL DEFAULT 0,
    file_device INTEGER NOT NULL DEFAULT 0,
    file_inode INTEGER NOT NULL DEFAULT 0,
    present INTEGER NOT NULL DEFAULT 1,
    loudness_done INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX logs_by_first_frame ON logs (first_frame_us);
CREATE INDEX logs_by_path ON logs (native_path);
CREATE INDEX logs_by_file ON logs (file_device, file_inode);
-- The longest log bounds how far before a range a log that reaches into it
-- can begin.
CREATE INDEX logs_by_length ON logs (end_us - first_frame_us);

CREATE TABLE minutes (
    log_id INTEGER NOT NULL REFERENCES logs (id) ON DELETE CASCADE,
    minute INTEGER NOT NULL,
    start_us INTEGER NOT NULL,
    frames INTEGER NOT NULL,
    peak_dbfs REAL,
    rms_dbfs REAL,
    momentary_max_lufs REAL,
    short_term_max_lufs REAL,
    PRIMARY KEY (log_id, minute)
);
CREATE INDEX minutes_by_start ON minutes (start_us);

CREATE TABLE events (
    id INTEGER PRIMARY KEY,
    time_us INTEGER NOT NULL,
    kind TEXT NOT NULL,
    log_id INTEGER REFERENCES logs (id) ON DELETE SET NULL,
    drive TEXT NOT NULL DEFAULT '',
    log TEXT NOT NULL DEFAULT '',
    detail TEXT NOT NULL DEFAULT '',
    frames INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX events_by_time ON events (time_us);

PRAGMA user_version = 1;
)sql";

// Entry i takes version i to version i + 1.
constexpr const char* kMigrations[] = {kVersion1};

static_assert(std::size(kMigrations) == kSchemaVersion, "one migration for each schema version");

} // namespace

int readSchemaVersion(sqlite3* db)
{
    Statement version(db, "PRAGMA user_version");
    if (!version.ok() || version.step() != SQLITE_ROW)
        return -1;
    return static_cast<int>(version.integer(0));
}

MigrationResult migrate(sqlite3* db)
{
    MigrationResult result;
    // The connection's reason is taken before the transaction is rolled back,
    // which would replace it.
    const auto failed = [&](const std::string& step) {
        result.failure = failureOfCode(sqlite3_extended_errcode(db));
        result.step = step + ": " + sqlite3_errmsg(db);
        return result;
    };
    result.version = readSchemaVersion(db);
    if (result.version < 0)
        return failed("reading the schema version");
    while (result.version < kSchemaVersion) {
        const int next = result.version + 1;
        WriteTransaction transaction(db);
        const int now = transaction.began() ? readSchemaVersion(db) : -1;
        if (now < 0)
            return failed("beginning the migration to version " + std::to_string(next));
        if (now >= next) { // another writer got there first
            result.version = now;
            continue;
        }
        const std::string step = "migrating to version " + std::to_string(now + 1);
        if (!execute(db, kMigrations[now]))
            return failed(step);
        if (readSchemaVersion(db) != now + 1) {
            result.failure = ArchiveIndex::Failure::Other;
            result.step = step + ": the migration did not set its version";
            return result;
        }
        if (!transaction.commit())
            return failed(step);
        result.version = now + 1;
    }
    if (result.version > kSchemaVersion) {
        result.failure = ArchiveIndex::Failure::NewerSchema;
        result.step = "it is of a newer schema version";
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace archive
