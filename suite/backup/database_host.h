// TDatabaseHost: what the backups ask of the owner of the engine's SQLite
// databases. The suite may not reach the depot's connection itself; the
// composition root gives the manager an implementation that takes the
// depot lock around each call on the depot's own database, and opens a
// connection of its own for any other database file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovani {

// What a restore could not put in place: tables ("t") and columns ("t.c")
// of the backup that the database has no place for, written whole to
// `aside_file` ("" when nothing was).
struct TRestoreNotes {
  std::vector<std::string> kept_aside;
  std::string aside_file;
  // The orders recorded here that the backup lacks, which the restore took
  // away, and what they came to; written as CSV to `removed_orders_file`
  // beside the safety copy so they can be recorded again ("" when none).
  int64_t removed_orders = 0;
  double removed_amount = 0;
  std::string removed_orders_file;
};

class TDatabaseHost {
 public:
  virtual ~TDatabaseHost() = default;

  // Writes a consistent copy of the SQLite database at `path` into the new
  // file `target` (a scratch file). False with the reason in `error`.
  virtual bool Snapshot(const std::string& path, const std::string& target, std::string& error) = 0;

  // True when a connection of the engine holds the database at `path`
  // open: then only Restore may change it, never a replacement of the file.
  virtual bool HoldsOpen(const std::string& path) = 0;

  // Replaces the rows of every table of the database at `path` with those
  // of the database file `source`, inside one transaction: tables mapped
  // by name, tables the backup lacks emptied, what has no place set aside
  // and told in `notes`, the schema brought up to date. Before that, a
  // consistent copy of the database is written to `safety_copy` (replaced
  // in one step; a failure there is ignored), with nothing written to the
  // database in between. On failure the database is exactly as before and
  // `error` says why.
  virtual bool Restore(const std::string& path, const std::string& source, const std::string& safety_copy,
                       TRestoreNotes& notes, std::string& error) = 0;
};

}  // namespace tovani
