#pragma once
// What an operator sees with the sqlite3 shell, read with libsqlite3 beside
// the index's own connection: a query's rows as the shell prints them by
// default ("rollover|device", NULL as nothing), and a connection of its own
// that can hold a transaction open while the index works.

#include <string>
#include <vector>

struct sqlite3;

namespace archivetest {

class SqliteShell {
public:
    // Opens the file for reading and writing (never creating it).
    explicit SqliteShell(const std::string& path);
    ~SqliteShell();
    SqliteShell(const SqliteShell&) = delete;
    SqliteShell& operator=(const SqliteShell&) = delete;

    bool isOpen() const { return db_ != nullptr; }
    // The rows of `sql`, one line each; on an error, one line "error: <why>".
    std::vector<std::string> rows(const std::string& sql);
    // Runs statements that return nothing; "" when done, else why not.
    std::string run(const std::string& sql);

private:
    sqlite3* db_ = nullptr;
};

// The file's bytes ("" when it cannot be read).
std::string fileBytes(const std::string& path);

} // namespace archivetest
