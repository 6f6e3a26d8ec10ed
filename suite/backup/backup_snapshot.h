// The backups' two operations on SQLite files of the data folder: a
// consistent snapshot to pack, and the restore of one packed database.
// Both go through the database host, which keeps them apart from the
// depot's own connection; without a host (an engine with no database)
// they fall back to the files' bytes.
#pragma once

#include <string>

#include "suite/backup/database_host.h"

namespace tovani {

// A consistent copy of one database in a scratch file of its own, removed
// when this object goes away.
class TDatabaseSnapshot {
 public:
  TDatabaseSnapshot() = default;
  ~TDatabaseSnapshot();
  TDatabaseSnapshot(const TDatabaseSnapshot&) = delete;
  TDatabaseSnapshot& operator=(const TDatabaseSnapshot&) = delete;
  TDatabaseSnapshot(TDatabaseSnapshot&& other) noexcept;
  TDatabaseSnapshot& operator=(TDatabaseSnapshot&&) = delete;

  // Copies the database at `path` into a new scratch file in
  // `scratch_folder`: through the host's snapshot, or, when there is no
  // host or it fails, by copying the file's bytes as they are. False when
  // neither gives a copy.
  bool Take(TDatabaseHost* host, const std::string& path, const std::string& scratch_folder);
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Puts the database file `source` (a packed copy) in place of the database
// at `target`:
//   fewer than 100 bytes: "Backup copy appears incomplete.";
//   not beginning with "SQLite format 3": "Backup copy could not be opened.";
// then, when the target exists, a safety copy goes to target +
// ".pre_restore.bak" and the rows are replaced table by table in one
// transaction. A database the engine holds open is never replaced as a
// file: the restore succeeds whole or changes nothing and answers the
// error. A file no connection holds is replaced whole when it is missing
// or the table-wise restore failed. Never raises.
// What the host could not put in place is told in `notes`.
bool RestoreDatabaseFile(TDatabaseHost* host, const std::string& target, const std::string& source,
                         TRestoreNotes& notes, std::string& error);

}  // namespace tovani
