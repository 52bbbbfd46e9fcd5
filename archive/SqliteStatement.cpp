/*
 * Wraps SQLite's C calls in prepared statements and a write transaction that undoes itself. A
 * statement is prepared once, then bound, stepped and read by column, and reset() readies it for
 * another round. Binds return nothing: the first failure is kept in bindError_, and step() returns
 * it instead of running the SQL. A transaction begins in its constructor and is rolled back by its
 * destructor unless the commit succeeded.
 */
#include "archive/SqliteStatement.h"

#include <sqlite3.h>

namespace archive {

Statement::Statement(sqlite3* db, const char* sql)
{
    if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}

Statement::~Statement()
{
    sqlite3_finalize(statement_);
}

void Statement::bind(int parameter, std::int64_t value)
{
    const int rc = sqlite3_bind_int64(statement_, parameter, value);
    if (rc != SQLITE_OK && bindError_ == 0)
        bindError_ = rc;
}

void Statement::bind(int parameter, const std::string& value)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may be gone before
    // step().
    const int rc = sqlite3_bind_text64(statement_, parameter, value.data(), value.size(), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
    if (rc != SQLITE_OK && bindError_ == 0)
        bindError_ = rc;
}

void Statement::bind(int parameter, std::optional<double> value)
{
    if (!value) {
        bindNull(parameter);
        return;
    }
    const int rc = sqlite3_bind_double(statement_, parameter, *value);
    if (rc != SQLITE_OK && bindError_ == 0)
        bindError_ = rc;
}

void Statement::bindNull(int parameter)
{
    const int rc = sqlite3_bind_null(statement_, parameter);
    if (rc != SQLITE_OK && bindError_ == 0)
        bindError_ = rc;
}

int Statement::step()
{
    if (!statement_)
        return SQLITE_MISUSE;
    if (bindError_ != 0)
        return bindError_;
    return sqlite3_step(statement_);
}

bool Statement::run()
{
    return step() == SQLITE_DONE;
}

void Statement::reset()
{
    if (!statement_)
        return;
    sqlite3_reset(statement_);
    // sqlite3_reset() alone keeps the old values; without this, a parameter not bound again would
    // carry over from the last run.
    sqlite3_clear_bindings(statement_);
    bindError_ = 0;
}

std::int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

std::string Statement::text(int column) const
{
    const auto* bytes = sqlite3_column_text(statement_, column);
    // NULL and an empty text both come back as an empty string.
    if (!bytes)
        return {};
    // The byte count is asked for after the text, so that it is that of the UTF-8 form.
    return std::string(reinterpret_cast<const char*>(bytes), sqlite3_column_bytes(statement_, column));
}

std::optional<double> Statement::real(int column) const
{
    // Needed first, because sqlite3_column_double() turns NULL into 0.0.
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_double(statement_, column);
}

WriteTransaction::WriteTransaction(sqlite3* db) : db_(db)
{
    began_ = execute(db_, "BEGIN IMMEDIATE");
}

WriteTransaction::~WriteTransaction()
{
    // A statement that failed may have ended the transaction already (SQLite
    // rolls back by itself on some errors); rolling back then is harmless.
    if (began_ && !done_ && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool WriteTransaction::commit()
{
    if (!began_ || done_)
        return false;
    // A failed commit leaves done_ false, so the destructor still rolls back.
    done_ = execute(db_, "COMMIT");
    return done_;
}

ArchiveIndex::Failure failureOfCode(int code)
{
    // The low byte is the primary code: SQLITE_BUSY_SNAPSHOT, 517, becomes 5, SQLITE_BUSY.
    switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return ArchiveIndex::Failure::Corrupt;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ArchiveIndex::Failure::Locked;
    default:
        return ArchiveIndex::Failure::Other;
    }
}

bool execute(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace archive
