#pragma once
// How the index's rows map to its structs: the columns a query of logs,
// minutes or events selects, in the order the read functions take them, and
// the parameters a write binds, in the order its SQL numbers them.

#include "archive/ArchiveIndex.h"
#include "archive/SqliteStatement.h"

#include <cstdint>
#include <string>

namespace archive {

// "SELECT <a log's columns> FROM logs <rest>": `rest` is the index's own SQL
// (a WHERE, ORDER BY and LIMIT with parameters), never a value.
std::string logQuery(const char* rest);
IndexedLog readLog(const Statement& row);
// Binds ?1 .. ?18, the log's columns but its id, in the order of
// kInsertLog; kUpdateLog takes the id as ?19.
void bindLog(Statement& statement, const IndexedLog& log);
// The column names and parameters of an INSERT of bindLog's values.
extern const char* const kInsertLog;
extern const char* const kUpdateLog;

std::string minuteQuery(const char* rest);
MinuteLevels readMinute(const Statement& row);
// ?1 log_id (given apart: the row's own logId is not trusted), ?2 .. ?8 the rest.
extern const char* const kInsertMinute;
void bindMinute(Statement& statement, std::int64_t logId, const MinuteLevels& minute);

std::string eventQuery(const char* rest);
ArchiveEvent readEvent(const Statement& row);
extern const char* const kInsertEvent;
void bindEvent(Statement& statement, const ArchiveEvent& event);

} // namespace archive
