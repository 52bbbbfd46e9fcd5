/*
 * Runs SQL over one libsqlite3 connection held for the object's lifetime and hands back rows and
 * failures alike as strings a test can compare. A transaction begun through run() therefore stays
 * open for later calls until it is ended or the object goes.
 */
#include "tests/archive/SqliteShell.h"

#include <sqlite3.h>

#include <fstream>
#include <iterator>

namespace archivetest {

SqliteShell::SqliteShell(const std::string& path)
{
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // Even a failed open usually leaves a handle to release. The null afterwards makes
        // isOpen() false and the destructor's close a no-op.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

SqliteShell::~SqliteShell()
{
    sqlite3_close_v2(db_);
}

std::vector<std::string> SqliteShell::rows(const std::string& sql)
{
    std::vector<std::string> lines;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        return {"error: " + std::string(sqlite3_errmsg(db_))};
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        std::string line;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            if (column > 0)
                line += '|';
            // A NULL column comes back as a null pointer: (1, NULL, 3) becomes "1||3".
            if (const auto* text = sqlite3_column_text(statement, column))
                line += reinterpret_cast<const char*>(text);
        }
        lines.push_back(line);
    }
    if (rc != SQLITE_DONE)
        lines.push_back("error: " + std::string(sqlite3_errmsg(db_)));
    sqlite3_finalize(statement);
    return lines;
}

std::string SqliteShell::run(const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK)
        return {};
    std::string why = error ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    return why;
}

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace archivetest
