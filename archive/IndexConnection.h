#pragma once
// The index's connection to its file: opening it as ArchiveIndex promises
// (folder and file made, WAL, migrations, for writing; an existing file of
// this build's version only, read-only, for reading), what went wrong and of
// which kind, and the frames every call runs in: a write in one transaction,
// a query whose rows are all returned or none. ArchiveIndex's calls are made
// of these; one object is used by one thread at a time.

#include "archive/ArchiveIndex.h"
#include "archive/IndexRows.h"
#include "archive/SqliteStatement.h"

#include <sqlite3.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace archive {

class IndexConnection {
public:
    using Mode = ArchiveIndex::Mode;
    using Failure = ArchiveIndex::Failure;

    std::string path;
    Mode mode;
    sqlite3* db = nullptr;      // null: not open
    std::string problem;        // as ArchiveIndex::problem()
    Failure failure = Failure::None;
    int version = 0;            // the file's schema version as opened

    // Opens as ArchiveIndex's constructor says; db is null when it could not.
    IndexConnection(std::string path, Mode mode);
    ~IndexConnection() { close(); }
    IndexConnection(const IndexConnection&) = delete;
    IndexConnection& operator=(const IndexConnection&) = delete;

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

private:
    std::string writeStep_; // what the write under way does, for its failure

    void open();
    bool setWal();
    bool checkVersionForReading();
    bool checkTables();

public:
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

    // Runs a statement of a write's body; a failure is taken down at once, as
    // SQLite's reason is gone once the transaction is rolled back.
    bool run(Statement& statement)
    {
        if (statement.run())
            return true;
        fail(writeStep_);
        return false;
    }

    // Runs `body` in one write transaction: all of it is written, or nothing.
    // The body runs its statements with run().
    template <typename Body> bool write(const std::string& step, Body&& body)
    {
        if (!begin(true))
            return false;
        writeStep_ = step;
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

} // namespace archive
