#pragma once
#include <sqlite3.h>

#include <string>

namespace record {

// The schema version this program writes (PRAGMA user_version). A file with a higher number
// was written by a newer program and is neither changed nor written.
inline constexpr int kSchemaVersion = 2;

// Brings a record of version `from` (0: a new, empty file) up to kSchemaVersion, inside the
// caller's transaction. False with SQLite's message in `error` when a step fails.
bool MigrateSchema(sqlite3* db, int from, std::string& error);

// Runs `sql` (one or more statements); false with SQLite's message in `error`.
bool Exec(sqlite3* db, const char* sql, std::string& error);

// PRAGMA user_version of `db`, or -1 with SQLite's code in `code` when it cannot be read.
int SchemaVersion(sqlite3* db, int& code);

}  // namespace record
