// Copies of whole SQLite databases for backups and restores, for database
// files that no connection of the engine holds. The depot's own database
// is copied and restored through its connection instead
// (TGasWaterDB::SnapshotDatabase and RestoreTablesFrom), which run the same
// code.
#pragma once

#include <sqlite3.h>

#include <string>

namespace tovani {

// Writes a consistent copy of the database at `path` into `target` (a new
// file, replaced when it exists) through SQLite's online backup interface,
// waiting up to 4 s for a writer. The copy is a scratch file: it is not
// flushed to disk. False with SQLite's reason in `error`.
bool SnapshotDatabaseFile(const std::string& path, const std::string& target, std::string& error);

// Replaces the rows of every table of the database at `path` with the rows
// of the same table in the database file `source`, all inside one
// transaction (see CopyTablesFrom), waiting up to 5 s for the write lock.
bool RestoreDatabaseTables(const std::string& path, const std::string& source, std::string& error);

// The two operations on an open connection.
//
// BackupInto: the online backup of `db`'s main database into `target`, in
// one step, so the copy is one consistent read.
bool BackupInto(sqlite3* db, const std::string& target, std::string& error);
// CopyTablesFrom: attaches `source` and, in one transaction, empties every
// table of `db` that `source` holds (sqlite_sequence included, other
// sqlite_ tables left alone) and fills it with the source's rows, column
// by column by name: columns the copy lacks take their defaults, a table
// or column the live database lacks fails the copy. Tables the copy does
// not hold keep their rows; the schema is never changed. On any failure
// everything is rolled back, so the database is exactly as before, and
// false comes back with the reason. `db` must not be inside a transaction.
bool CopyTablesFrom(sqlite3* db, const std::string& source, std::string& error);

}  // namespace tovani
