// Copies of whole SQLite databases for backups and restores, for database
// files that no connection of the engine holds. The depot's own database
// is copied and restored through its connection instead
// (TGasWaterDB::SnapshotDatabase and RestoreTablesFrom), which run the same
// code.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

namespace tovani {

// What a table-wise restore could not put in place.
struct TTableCopyReport {
  std::vector<std::string> kept_aside;    // tables ("t") and columns ("t.c") of the copy the database lacks
  std::vector<std::string> aside_tables;  // the copy's tables written whole to `aside_file`
  std::string aside_file;                 // empty when nothing was set aside
};

// Where a restore of the database at `path` sets aside what the database
// has no place for: `path` + ".kept_aside.bak" (never packed into a backup;
// the next restore replaces it).
std::string AsideFileFor(const std::string& path);

// Writes a consistent copy of the database at `path` into `target` (a new
// file, replaced when it exists) through SQLite's online backup interface,
// waiting up to 4 s for a writer. The copy is a scratch file: it is not
// flushed to disk. False with SQLite's reason in `error`.
bool SnapshotDatabaseFile(const std::string& path, const std::string& target, std::string& error);

// Replaces the rows of every table of the database at `path` with the rows
// of the same table in the database file `source`, all inside one
// transaction (see CopyTablesFrom, with AsideFileFor(path)), waiting up to
// 5 s for the write lock.
bool RestoreDatabaseTables(const std::string& path, const std::string& source, TTableCopyReport& report,
                           std::string& error);

// The two operations on an open connection.
//
// BackupInto: the online backup of `db`'s main database into `target`, in
// one step, so the copy is one consistent read.
bool BackupInto(sqlite3* db, const std::string& target, std::string& error);
// CopyTablesFrom: attaches `source` and, in one transaction, maps its
// tables by name onto `db`'s:
//  - a table both have: emptied and filled with the copy's rows column by
//    column by name; columns the copy lacks take their defaults, a column
//    only the copy has is reported ("table.column") and the copy's table
//    is also written whole to the file `aside`;
//  - a table only the copy has (from a newer engine): reported and
//    written whole to `aside`;
//  - a table only `db` has (newer than the copy): emptied, since a restore
//    goes back to the moment of the copy, and rows kept there would point
//    at records the restore took away, or at the new ones that take their
//    numbers (the state before is in the safety copy);
//  - sqlite_sequence: the copy's counters for the tables `db` has.
// Then `upgrade`, when given, runs in the same transaction (the schema of
// `db` is never taken from the copy; this brings what it adds up to date).
// On any failure everything is rolled back, `aside` removed, so the
// database is exactly as before, and false comes back with the reason.
// `db` must not be inside a transaction.
bool CopyTablesFrom(sqlite3* db, const std::string& source, const std::string& aside, TTableCopyReport& report,
                    std::string& error, const std::function<bool(std::string&)>& upgrade = {});

}  // namespace tovani
