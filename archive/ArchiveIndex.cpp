#include "archive/ArchiveIndex.h"

#include "archive/ArchiveSchema.h"
#include "archive/IndexRows.h"
#include "archive/SqliteStatement.h"

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

namespace archive {
namespace {

// Bounded waits for a lock: the writer may wait out a checkpoint or another
// writer's short transaction; a reader only a writer's recovery of the WAL, so
// that a tool never hangs behind the program.
constexpr int kWriteBusyMs = 3000;
constexpr int kReadBusyMs = 500;

constexpr std::pair<LogEnding, const char*> kEndingNames[] = {
    {LogEnding::Recording, "recording"}, {LogEnding::Rollover, "rollover"}, {LogEnding::Stop, "stop"},
    {LogEnding::Exit, "exit"},           {LogEnding::Recovered, "recovered"}, {LogEnding::Unknown, "unknown"},
};

} // namespace

const char* endingName(LogEnding ending)
{
    for (const auto& [value, name] : kEndingNames)
        if (value == ending)
            return name;
    return "unknown";
}

std::optional<LogEnding> endingFromName(const std::string& name)
{
    for (const auto& [value, word] : kEndingNames)
        if (name == word)
            return value;
    return std::nullopt;
}

std::string ArchiveIndex::defaultPath()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    std::filesystem::path folder;
    if (data && *data) {
        folder = data;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::filesystem::path(home ? home : "") / ".local" / "share";
    }
    return (folder / "veldoran" / "archive.db").string();
}

struct ArchiveIndex::Impl {
    std::string path;
    Mode mode;
    sqlite3* db = nullptr;
    std::string problem;
    Failure failure = Failure::None;
    int version = 0;

    ~Impl() { close(); }

    void close()
    {
        sqlite3_close_v2(db);
        db = nullptr;
    }

    void failWith(Failure kind, std::string text)
    {
        failure = kind;
        problem = "the archive index " + path + ": " + std::move(text);
    }

    // The connection's last error, while `step` was done.
    void fail(const std::string& step)
    {
        const int code = db ? sqlite3_extended_errcode(db) : SQLITE_CANTOPEN;
        failWith(failureOfCode(code), step + ": " + (db ? sqlite3_errmsg(db) : "cannot be opened"));
    }

    void openFailed(Failure kind, std::string text)
    {
        failWith(kind, std::move(text));
        close();
    }

    void openFailedWithError(const std::string& step)
    {
        fail(step);
        close();
    }

    void open();
    bool setWal();
    bool checkVersionForReading();
    bool checkTables();

    // Clears the last call's problem; false when the index cannot take the call.
    bool begin(bool writing)
    {
        if (!db)
            return false;
        problem.clear();
        failure = Failure::None;
        if (writing && mode == Mode::Read) {
            failWith(Failure::Other, "opened for reading only");
            return false;
        }
        return true;
    }

    // Runs `body` in one write transaction: all of it is written, or nothing.
    template <typename Body> bool write(const std::string& step, Body&& body)
    {
        if (!begin(true))
            return false;
        WriteTransaction transaction(db);
        if (!transaction.began()) {
            fail(step);
            return false;
        }
        if (!body()) {
            if (problem.empty())
                fail(step);
            return false;
        }
        if (!transaction.commit()) {
            fail(step);
            return false;
        }
        return true;
    }

    // Runs a query and collects its rows; on failure nothing is returned.
    template <typename Row, typename Bind, typename Read>
    std::vector<Row> rows(const std::string& step, const std::string& sql, Bind&& bind, Read&& read)
    {
        std::vector<Row> out;
        if (!begin(false))
            return out;
        Statement query(db, sql.c_str());
        if (!query.ok()) {
            fail(step);
            return out;
        }
        bind(query);
        int rc;
        while ((rc = query.step()) == SQLITE_ROW)
            out.push_back(read(query));
        if (rc != SQLITE_DONE) {
            fail(step);
            out.clear();
        }
        return out;
    }

    std::vector<IndexedLog> logs(const std::string& step, const char* rest, auto&& bind)
    {
        return rows<IndexedLog>(step, logQuery(rest), bind, readLog);
    }

    std::optional<IndexedLog> oneLog(const std::string& step, const char* rest, auto&& bind)
    {
        auto found = logs(step, rest, bind);
        if (found.empty())
            return std::nullopt;
        return std::move(found.front());
    }
};

void ArchiveIndex::Impl::open()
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
bool ArchiveIndex::Impl::setWal()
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

bool ArchiveIndex::Impl::checkVersionForReading()
{
    if (version == 0) {
        openFailed(Failure::Missing, "it holds no index yet (the program makes it when it first records)");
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
bool ArchiveIndex::Impl::checkTables()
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

ArchiveIndex::ArchiveIndex(std::string path, Mode mode) : impl_(std::make_unique<Impl>())
{
    impl_->path = std::move(path);
    impl_->mode = mode;
    impl_->open();
}

ArchiveIndex::~ArchiveIndex() = default;

bool ArchiveIndex::isOpen() const
{
    return impl_->db != nullptr;
}

const std::string& ArchiveIndex::problem() const
{
    return impl_->problem;
}

ArchiveIndex::Failure ArchiveIndex::failure() const
{
    return impl_->failure;
}

const std::string& ArchiveIndex::path() const
{
    return impl_->path;
}

int ArchiveIndex::schemaVersion() const
{
    return impl_->version;
}

std::int64_t ArchiveIndex::addLog(const IndexedLog& log)
{
    std::int64_t id = 0;
    const bool ok = impl_->write("adding the log " + log.nativePath, [&] {
        Statement insert(impl_->db, kInsertLog);
        bindLog(insert, log);
        if (!insert.run())
            return false;
        id = sqlite3_last_insert_rowid(impl_->db);
        return true;
    });
    return ok ? id : 0;
}

bool ArchiveIndex::updateLog(const IndexedLog& log)
{
    const std::string step = "updating the log " + log.nativePath;
    return impl_->write(step, [&] {
        Statement update(impl_->db, kUpdateLog);
        bindLog(update, log);
        update.bind(19, log.id);
        if (!update.run())
            return false;
        if (sqlite3_changes(impl_->db) == 0) {
            impl_->failWith(Failure::Other, step + ": it has no log " + std::to_string(log.id));
            return false;
        }
        return true;
    });
}

bool ArchiveIndex::markGone(std::int64_t logId)
{
    const std::string step = "marking the log " + std::to_string(logId) + " gone";
    return impl_->write(step, [&] {
        Statement update(impl_->db, "UPDATE logs SET present = 0 WHERE id = ?1");
        update.bind(1, logId);
        if (!update.run())
            return false;
        if (sqlite3_changes(impl_->db) == 0) {
            impl_->failWith(Failure::Other, step + ": it has no such log");
            return false;
        }
        return true;
    });
}

bool ArchiveIndex::replaceMinutes(std::int64_t logId, const std::vector<MinuteLevels>& minutes)
{
    const std::string step = "writing the minutes of the log " + std::to_string(logId);
    return impl_->write(step, [&] {
        Statement done(impl_->db, "UPDATE logs SET loudness_done = 1 WHERE id = ?1");
        done.bind(1, logId);
        if (!done.run())
            return false;
        if (sqlite3_changes(impl_->db) == 0) {
            impl_->failWith(Failure::Other, step + ": it has no such log");
            return false;
        }
        Statement clear(impl_->db, "DELETE FROM minutes WHERE log_id = ?1");
        clear.bind(1, logId);
        if (!clear.run())
            return false;
        Statement insert(impl_->db, kInsertMinute);
        for (const MinuteLevels& minute : minutes) {
            insert.reset();
            bindMinute(insert, logId, minute);
            if (!insert.run())
                return false;
        }
        return true;
    });
}

std::int64_t ArchiveIndex::addEvent(const ArchiveEvent& event)
{
    std::int64_t id = 0;
    const bool ok = impl_->write("adding the event " + event.kind, [&] {
        Statement insert(impl_->db, kInsertEvent);
        bindEvent(insert, event);
        if (!insert.run())
            return false;
        id = sqlite3_last_insert_rowid(impl_->db);
        return true;
    });
    return ok ? id : 0;
}

std::optional<IndexedLog> ArchiveIndex::log(std::int64_t id)
{
    return impl_->oneLog("reading the log " + std::to_string(id), "WHERE id = ?1",
                         [&](Statement& q) { q.bind(1, id); });
}

std::optional<IndexedLog> ArchiveIndex::logAtPath(const std::string& nativePath)
{
    return impl_->oneLog("finding the log " + nativePath,
                         "WHERE present = 1 AND native_path = ?1 ORDER BY id DESC LIMIT 1",
                         [&](Statement& q) { q.bind(1, nativePath); });
}

std::optional<IndexedLog> ArchiveIndex::logOfFile(std::uint64_t device, std::uint64_t inode)
{
    // (0, 0) is a row's "identity not known", which names no file.
    if (device == 0 && inode == 0)
        return std::nullopt;
    return impl_->oneLog("finding the log of a file",
                         "WHERE present = 1 AND file_device = ?1 AND file_inode = ?2 ORDER BY id DESC LIMIT 1",
                         [&](Statement& q) {
                             q.bind(1, static_cast<std::int64_t>(device));
                             q.bind(2, static_cast<std::int64_t>(inode));
                         });
}

std::vector<IndexedLog> ArchiveIndex::presentLogs()
{
    return impl_->logs("listing the logs", "WHERE present = 1 ORDER BY first_frame_us, id", [](Statement&) {});
}

std::vector<IndexedLog> ArchiveIndex::logsBetween(std::int64_t fromUs, std::int64_t toUs)
{
    if (fromUs >= toUs) {
        impl_->begin(false);
        return {};
    }
    return impl_->logs("finding the logs of a range",
                       "WHERE present = 1 AND first_frame_us < ?2 AND end_us > ?1 ORDER BY first_frame_us, id",
                       [&](Statement& q) {
                           q.bind(1, fromUs);
                           q.bind(2, toUs);
                       });
}

std::vector<IndexedLog> ArchiveIndex::logsWithoutLoudness(int limit)
{
    if (limit <= 0) {
        impl_->begin(false);
        return {};
    }
    return impl_->logs("finding the logs without loudness",
                       "WHERE present = 1 AND loudness_done = 0 AND ending <> 'recording' "
                       "ORDER BY first_frame_us, id LIMIT ?1",
                       [&](Statement& q) { q.bind(1, std::int64_t{limit}); });
}

std::vector<MinuteLevels> ArchiveIndex::minutes(std::int64_t logId)
{
    return impl_->rows<MinuteLevels>("reading the minutes of the log " + std::to_string(logId),
                                     minuteQuery("WHERE log_id = ?1 ORDER BY minute"),
                                     [&](Statement& q) { q.bind(1, logId); }, readMinute);
}

std::vector<MinuteLevels> ArchiveIndex::minutesBetween(std::int64_t fromUs, std::int64_t toUs)
{
    return impl_->rows<MinuteLevels>(
        "reading the minutes of a range",
        minuteQuery("WHERE start_us >= ?1 AND start_us < ?2 AND log_id IN (SELECT id FROM logs WHERE present = 1) "
                    "ORDER BY start_us, log_id, minute"),
        [&](Statement& q) {
            q.bind(1, fromUs);
            q.bind(2, toUs);
        },
        readMinute);
}

std::vector<ArchiveEvent> ArchiveIndex::eventsBetween(std::int64_t fromUs, std::int64_t toUs)
{
    return impl_->rows<ArchiveEvent>("reading the events of a range",
                                     eventQuery("WHERE time_us >= ?1 AND time_us < ?2 ORDER BY time_us, id"),
                                     [&](Statement& q) {
                                         q.bind(1, fromUs);
                                         q.bind(2, toUs);
                                     },
                                     readEvent);
}

} // namespace archive
