#include "depot/db_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/text.h"
#include "depot/gas_water_db.h"

namespace tovani {
namespace {

constexpr int kSnapshotBusyMs = 4000;
constexpr int kRestoreBusyMs = 5000;

// A connection closed on every way out.
class TConnection {
 public:
  TConnection(const std::string& path, int flags) {
    rc_ = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  }
  ~TConnection() { sqlite3_close_v2(db_); }
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;
  bool Ok() const { return rc_ == SQLITE_OK; }
  sqlite3* Get() const { return db_; }
  std::string Error() const { return db_ ? sqlite3_errmsg(db_) : "out of memory"; }

 private:
  sqlite3* db_ = nullptr;
  int rc_ = SQLITE_ERROR;
};

// A statement finalized on every way out.
class TQuery {
 public:
  TQuery(sqlite3* db, const std::string& sql) : db_(db) {
    rc_ = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr);
  }
  ~TQuery() { sqlite3_finalize(stmt_); }
  TQuery(const TQuery&) = delete;
  TQuery& operator=(const TQuery&) = delete;
  bool Ok() const { return rc_ == SQLITE_OK; }
  TQuery& Bind(int at, const std::string& text) {
    if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_text(stmt_, at, text.c_str(), -1, SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return rc_ == SQLITE_OK ? sqlite3_step(stmt_) : rc_; }
  std::string Text(int col) {
    const unsigned char* t = sqlite3_column_text(stmt_, col);
    return t ? reinterpret_cast<const char*>(t) : "";
  }
  std::string Error() const { return sqlite3_errmsg(db_); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_ERROR;
};

bool Exec(sqlite3* db, const std::string& sql, std::string& error) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) == SQLITE_OK) return true;
  error = err ? err : sqlite3_errmsg(db);
  sqlite3_free(err);
  return false;
}

// Runs a statement that answers nothing, with one bound text.
bool ExecBound(sqlite3* db, const std::string& sql, const std::string& text, std::string& error) {
  TQuery q(db, sql);
  q.Bind(1, text);
  if (q.Step() == SQLITE_DONE) return true;
  error = q.Error();
  return false;
}

// The column names of a table, in order; empty when it has none there.
bool ColumnsOf(sqlite3* db, const char* schema, const std::string& table, std::vector<std::string>& out,
               std::string& error) {
  out.clear();
  TQuery q(db, "SELECT name FROM pragma_table_info(?1, ?2);");
  q.Bind(1, table).Bind(2, schema);
  int rc;
  while ((rc = q.Step()) == SQLITE_ROW) out.push_back(q.Text(0));
  if (rc == SQLITE_DONE) return true;
  error = q.Error();
  return false;
}

// Table and column names come from the copy's own schema, so they are
// written as quoted identifiers, never as they stand.
std::string QuoteName(const std::string& name) {
  std::string quoted(1, '"');
  for (char c : name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  quoted += '"';
  return quoted;
}

// The copy's tables to move, in the order its schema lists them, and
// whether it has the sequence table.
bool TablesOfCopy(sqlite3* db, std::vector<std::string>& tables, bool& has_sequence, std::string& error) {
  TQuery q(db, "SELECT name FROM bkp_src.sqlite_master WHERE type = 'table';");
  int rc;
  while ((rc = q.Step()) == SQLITE_ROW) {
    std::string name = q.Text(0);
    const std::string lower = AsciiLower(name);
    if (lower == "sqlite_sequence") has_sequence = true;
    else if (!StartsWith(lower, "sqlite_")) tables.push_back(std::move(name));
  }
  if (rc == SQLITE_DONE) return true;
  // The copy cannot be read: nothing is moved at all.
  error = q.Error();
  return false;
}

// DELETE then INSERT of every moved table, inside the open transaction.
bool MoveRows(sqlite3* db, const std::vector<std::string>& tables, bool has_sequence, std::string& error) {
  for (const std::string& table : tables) {
    std::vector<std::string> columns;
    if (!ColumnsOf(db, "bkp_src", table, columns, error)) return false;
    std::string list;
    for (const std::string& c : columns) list += (list.empty() ? "" : ", ") + QuoteName(c);
    const std::string t = QuoteName(table);
    if (!Exec(db, "DELETE FROM main." + t + ";", error)) return false;
    if (!columns.empty() &&
        !Exec(db, "INSERT INTO main." + t + " (" + list + ") SELECT " + list + " FROM bkp_src." + t + ";", error))
      return false;
  }
  if (has_sequence)
    return Exec(db, "DELETE FROM main.sqlite_sequence; INSERT INTO main.sqlite_sequence SELECT * FROM bkp_src.sqlite_sequence;",
                error);
  return true;
}

bool ForeignKeysOn(sqlite3* db) {
  TQuery q(db, "PRAGMA foreign_keys;");
  return q.Step() == SQLITE_ROW && q.Text(0) == "1";
}

}  // namespace

bool BackupInto(sqlite3* db, const std::string& target, std::string& error) {
  // The copy holds every record: readable by the engine's user alone. An
  // empty file is an empty database to SQLite.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::fchmod(fd, 0600) != 0) {
    error = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  TConnection dest(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!dest.Ok()) {
    error = dest.Error();
    return false;
  }
  // A scratch copy: no journal, no flushing.
  sqlite3_exec(dest.Get(), "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
  sqlite3_backup* backup = sqlite3_backup_init(dest.Get(), "main", db, "main");
  if (!backup) {
    error = dest.Error();
    return false;
  }
  // All pages in one step: one read transaction, so one consistent state.
  const int rc = sqlite3_backup_step(backup, -1);
  sqlite3_backup_finish(backup);
  if (rc == SQLITE_DONE) return true;
  error = sqlite3_errstr(rc);
  return false;
}

bool CopyTablesFrom(sqlite3* db, const std::string& source, std::string& error) {
  if (!sqlite3_get_autocommit(db)) {
    error = "A transaction is still open on the database.";
    return false;
  }
  if (!ExecBound(db, "ATTACH DATABASE ?1 AS bkp_src;", source, error)) return false;
  const bool foreign_keys = ForeignKeysOn(db);
  std::vector<std::string> tables;
  bool has_sequence = false;
  bool ok = TablesOfCopy(db, tables, has_sequence, error);
  if (ok) {
    // The rows go in table by table; links between tables hold again
    // only once all of them are in.
    sqlite3_exec(db, "PRAGMA foreign_keys=OFF;", nullptr, nullptr, nullptr);
    ok = Exec(db, "BEGIN IMMEDIATE;", error);
    if (ok) {
      ok = MoveRows(db, tables, has_sequence, error) && Exec(db, "COMMIT;", error);
      if (!ok && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
    }
    if (foreign_keys) sqlite3_exec(db, "PRAGMA foreign_keys=ON;", nullptr, nullptr, nullptr);
  }
  sqlite3_exec(db, "DETACH DATABASE bkp_src;", nullptr, nullptr, nullptr);
  return ok;
}

bool SnapshotDatabaseFile(const std::string& path, const std::string& target, std::string& error) {
  if (!std::filesystem::is_regular_file(path)) {
    error = "The database file does not exist.";
    return false;
  }
  TConnection src(path, SQLITE_OPEN_READONLY);
  if (!src.Ok()) {
    error = src.Error();
    return false;
  }
  sqlite3_busy_timeout(src.Get(), kSnapshotBusyMs);
  return BackupInto(src.Get(), target, error);
}

bool RestoreDatabaseTables(const std::string& path, const std::string& source, std::string& error) {
  TConnection db(path, SQLITE_OPEN_READWRITE);
  if (!db.Ok()) {
    error = db.Error();
    return false;
  }
  sqlite3_busy_timeout(db.Get(), kRestoreBusyMs);
  return CopyTablesFrom(db.Get(), source, error);
}

void TGasWaterDB::SnapshotDatabase(const std::string& target) {
  std::string error;
  if (!BackupInto(db_, target, error)) throw TDbError("Could not copy the depot database: " + error);
}

bool TGasWaterDB::RestoreTablesFrom(const std::string& source, std::string& error) {
  if (!CopyTablesFrom(db_, source, error)) return false;
  // The rows counted before are gone, for this connection and its reader.
  restores_->fetch_add(1);
  return true;
}

}  // namespace tovani
