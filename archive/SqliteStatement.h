#pragma once
// The index's way of speaking to SQLite: one prepared statement with its
// values bound by parameter number (never put into the SQL text), and one
// write transaction that is rolled back unless it is committed.
//
// What must hold: every value that comes from a log, an event or a caller is
// bound; SQL text is only ever one of the index's own literals.

#include "archive/ArchiveIndex.h"

#include <cstdint>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace archive {

class Statement {
public:
    // A failed prepare leaves ok() false; the connection's error says why.
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return statement_ != nullptr; }

    // Parameters are numbered from 1, as ?1, ?2 in the SQL. A bind that fails
    // (out of memory, a number the SQL has not) is reported by step().
    void bind(int parameter, std::int64_t value);
    void bind(int parameter, const std::string& value);
    void bind(int parameter, std::optional<double> value); // nullopt: NULL
    void bindNull(int parameter);

    // SQLITE_ROW, SQLITE_DONE or the (extended) error code of the step, or of
    // a bind before it.
    int step();
    // Runs to the end of a statement that returns no rows: true when done.
    bool run();
    // Ready for new values and another run.
    void reset();

    // Columns are numbered from 0.
    std::int64_t integer(int column) const;
    std::string text(int column) const;
    std::optional<double> real(int column) const; // NULL: nullopt

private:
    sqlite3_stmt* statement_ = nullptr;
    int bindError_ = 0;
};

// A write transaction (BEGIN IMMEDIATE: the write lock is taken at once, with
// the connection's busy timeout, so that a lock held too long fails the call
// before anything of it is written). Rolled back on destruction unless
// commit() succeeded.
class WriteTransaction {
public:
    explicit WriteTransaction(sqlite3* db);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    bool began() const { return began_; }
    bool commit();

private:
    sqlite3* db_;
    bool began_ = false;
    bool done_ = false;
};

// What a SQLite result code means to the index's caller: damage, a lock held
// too long, or anything else.
ArchiveIndex::Failure failureOfCode(int code);

// Runs SQL that takes no values (pragmas, the schema's statements), all of it.
bool execute(sqlite3* db, const char* sql);

} // namespace archive
