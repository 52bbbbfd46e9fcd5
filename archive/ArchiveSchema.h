#pragma once
// The index's schema, as numbered migrations: migration N takes a database of
// version N - 1 to version N (PRAGMA user_version), and the last one's number
// is kSchemaVersion. A new version is one more entry at the end of the list in
// ArchiveSchema.cpp; an entry once released is never changed, since databases
// of its version are out there.

#include "archive/ArchiveIndex.h"

#include <string>

struct sqlite3;

namespace archive {

struct MigrationResult {
    bool ok = false;
    int version = 0;   // the file's version after the call
    // What failed and SQLite's reason ("migrating to version 2: disk I/O
    // error"); "" when ok.
    std::string step;
    ArchiveIndex::Failure failure = ArchiveIndex::Failure::None;
};


// Applies the migrations from the file's version up to kSchemaVersion, each in
// one write transaction that also sets user_version, so that a failure leaves
// the file at the last version that was reached whole. The version is read
// again inside each transaction: another writer may have migrated meanwhile.
// A version above kSchemaVersion is left as it is (not ok).
MigrationResult migrate(sqlite3* db);

// The file's user_version, or -1 (the connection's error says why).
int readSchemaVersion(sqlite3* db);

} // namespace archive
