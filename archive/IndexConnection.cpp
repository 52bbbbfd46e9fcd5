#include "archive/IndexConnection.h"

#include "archive/ArchiveSchema.h"

#include <filesystem>
#include <system_error>

namespace archive {
namespace {

// Bounded waits for a lock: the writer may wait out a checkpoint or another
// writer's short transaction; a reader only a writer's recovery of the WAL, so
// that a tool never hangs behind the program.
constexpr int kWriteBusyMs = 3000;
constexpr int kReadBusyMs = 500;

} // namespace

IndexConnection::IndexConnection(std::string path_, Mode mode_) : path(std::move(path_)), mode(mode_)
{
    open();
}

void IndexConnection::open()
{
    const bool writing = mode == Mode::Write;
    std::error_code error;
    const std::filesystem::path file(path);
    if (writing) {
        if (file.has_parent_path())
            std::filesystem::create_directories(file.parent_path(), error);
        if (error) {
            failWith(Failure::Other, "its folder cannot be made: " + error.message());
            return;
        }
    } else if (!std::filesystem::exists(file, error)) {
        failWith(Failure::Missing, "there is no such file");
        return;
    }

    const int flags = (writing ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY) |
                      SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        openFailedWithError("opening");
        return;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, writing ? kWriteBusyMs : kReadBusyMs);
    // SQLite opens a file it may not write for reading only, without a word;
    // an index for writing says so at once rather than at every write.
    if (writing && sqlite3_db_readonly(db, "main") == 1) {
        openFailed(Failure::Other, "it cannot be written (the file or its file system is read-only)");
        return;
    }

    // Nothing is written before the version is known: a newer file must keep
    // its bytes, and a file that is no database must be left for the caller.
    version = readSchemaVersion(db);
    if (version < 0) {
        version = 0;
        openFailedWithError("reading its schema version");
        return;
    }
    if (version > kSchemaVersion) {
        openFailed(Failure::NewerSchema, "it is of schema version " + std::to_string(version) +
                                             ", newer than this program's " + std::to_string(kSchemaVersion) +
                                             "; it is left as it is");
        return;
    }
    if (!writing) {
        if (!checkVersionForReading())
            return;
        // A second guard beside the read-only open: no statement can write.
        if (!execute(db, "PRAGMA query_only = ON")) {
            openFailedWithError("setting it read-only");
            return;
        }
        checkTables();
        return;
    }

    if (!setWal())
        return;
    if (!execute(db, "PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON")) {
        openFailedWithError("setting its pragmas");
        return;
    }
    const MigrationResult migrated = migrate(db);
    version = migrated.version < 0 ? 0 : migrated.version;
    if (!migrated.ok) {
        if (version > kSchemaVersion)
            openFailed(Failure::NewerSchema, "another program made it schema version " + std::to_string(version) +
                                                 " meanwhile; it is left as it is");
        else
            openFailed(migrated.failure, migrated.step);
        return;
    }
    checkTables();
}

// Readers never block the writer, nor it them, in WAL mode only.
bool IndexConnection::setWal()
{
    Statement journal(db, "PRAGMA journal_mode = WAL");
    if (!journal.ok() || journal.step() != SQLITE_ROW) {
        openFailedWithError("setting the WAL journal");
        return false;
    }
    if (journal.text(0) != "wal") {
        openFailed(Failure::Other, "it cannot be put in WAL mode (journal mode " + journal.text(0) + ")");
        return false;
    }
    return true;
}

bool IndexConnection::checkVersionForReading()
{
    if (version == 0) {
        openFailed(Failure::Missing, "it holds no index yet (the program makes it when it starts)");
        return false;
    }
    if (version < kSchemaVersion) {
        openFailed(Failure::OlderSchema, "it is of schema version " + std::to_string(version) + ", older than " +
                                             std::to_string(kSchemaVersion) +
                                             "; the program brings it up to date when it next starts");
        return false;
    }
    return true;
}

// A file of our version whose tables are not ours is as good as damaged; a
// damaged page of the schema shows here too, before any call relies on it.
bool IndexConnection::checkTables()
{
    for (const char* probe : {"SELECT 1 FROM logs LIMIT 0", "SELECT 1 FROM minutes LIMIT 0",
                              "SELECT 1 FROM events LIMIT 0"}) {
        Statement statement(db, probe);
        if (!statement.ok() || statement.step() != SQLITE_DONE) {
            const int code = sqlite3_extended_errcode(db);
            const std::string reason = sqlite3_errmsg(db);
            openFailed(failureOfCode(code) == Failure::Locked ? Failure::Locked : Failure::Corrupt,
                       "its tables are not those of an archive index: " + reason);
            return false;
        }
    }
    return true;
}

} // namespace archive
