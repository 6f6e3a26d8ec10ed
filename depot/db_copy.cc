#include "depot/db_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/text.h"
#include "depot/gas_water_db.h"
#include "depot/schema.h"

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

// The user tables of one attached schema, in the order its schema lists
// them, and whether it has the sequence table.
bool TablesOf(sqlite3* db, const std::string& schema, std::vector<std::string>& tables, bool& has_sequence,
              std::string& error) {
  TQuery q(db, "SELECT name FROM " + schema + ".sqlite_master WHERE type = 'table';");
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

bool Holds(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names)
    if (AsciiLower(n) == AsciiLower(name)) return true;
  return false;
}

// Copies the copy's table whole into the aside file, once.
bool SetAside(sqlite3* db, const std::string& table, TTableCopyReport& report, std::string& error) {
  for (const std::string& t : report.aside_tables)
    if (t == table) return true;
  report.aside_tables.push_back(table);
  const std::string t = QuoteName(table);
  return Exec(db, "CREATE TABLE bkp_aside." + t + " AS SELECT * FROM bkp_src." + t + ";", error);
}

// Moves one table's rows by the column names both sides have; a column
// only the copy has sets the table aside whole.
bool MoveTable(sqlite3* db, const std::string& table, TTableCopyReport& report, std::string& error) {
  std::vector<std::string> copy_columns, live_columns;
  if (!ColumnsOf(db, "bkp_src", table, copy_columns, error) || !ColumnsOf(db, "main", table, live_columns, error))
    return false;
  std::string list;
  for (const std::string& c : copy_columns) {
    if (Holds(live_columns, c)) {
      list += (list.empty() ? "" : ", ") + QuoteName(c);
    } else {
      report.kept_aside.push_back(table + "." + c);
      if (!SetAside(db, table, report, error)) return false;
    }
  }
  const std::string t = QuoteName(table);
  if (!Exec(db, "DELETE FROM main." + t + ";", error)) return false;
  return list.empty() ||
         Exec(db, "INSERT INTO main." + t + " (" + list + ") SELECT " + list + " FROM bkp_src." + t + ";", error);
}

// Inside the open transaction: every table of the copy the live database
// has is replaced, those it lacks are set aside, and the live tables the
// copy lacks are emptied.
bool MoveRows(sqlite3* db, TTableCopyReport& report, std::string& error) {
  std::vector<std::string> copy_tables, live_tables;
  bool copy_sequence = false, live_sequence = false;
  if (!TablesOf(db, "bkp_src", copy_tables, copy_sequence, error) ||
      !TablesOf(db, "main", live_tables, live_sequence, error))
    return false;
  // Tables the copy lacks are emptied: a copy of some other database
  // would empty them all.
  bool shares = live_tables.empty();
  for (const std::string& table : copy_tables) shares = shares || Holds(live_tables, table);
  if (!shares) {
    error = "The backup copy holds none of this database's tables.";
    return false;
  }
  for (const std::string& table : copy_tables) {
    const bool ok = Holds(live_tables, table) ? MoveTable(db, table, report, error)
                                              : (report.kept_aside.push_back(table), SetAside(db, table, report, error));
    if (!ok) return false;
  }
  for (const std::string& table : live_tables)
    if (!Holds(copy_tables, table) && !Exec(db, "DELETE FROM main." + QuoteName(table) + ";", error)) return false;
  if (!live_sequence) return true;
  if (!Exec(db, "DELETE FROM main.sqlite_sequence;", error)) return false;
  // Numbering goes on from the copy's rows, for the tables moved.
  return !copy_sequence ||
         Exec(db, "INSERT INTO main.sqlite_sequence SELECT * FROM bkp_src.sqlite_sequence WHERE name IN "
                  "(SELECT name FROM main.sqlite_master WHERE type = 'table');",
              error);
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

bool CopyTablesFrom(sqlite3* db, const std::string& source, const std::string& aside, TTableCopyReport& report,
                    std::string& error, const std::function<bool(std::string&)>& upgrade) {
  report = TTableCopyReport{};
  if (!sqlite3_get_autocommit(db)) {
    error = "A transaction is still open on the database.";
    return false;
  }
  std::error_code ec;
  std::filesystem::remove(aside, ec);
  // An empty file is an empty database: made here, owner-only, since a
  // connection opened without the right to create cannot attach a new one.
  const int aside_fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (aside_fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  ::close(aside_fd);
  if (!ExecBound(db, "ATTACH DATABASE ?1 AS bkp_src;", source, error)) {
    std::filesystem::remove(aside, ec);
    return false;
  }
  if (!ExecBound(db, "ATTACH DATABASE ?1 AS bkp_aside;", aside, error)) {
    sqlite3_exec(db, "DETACH DATABASE bkp_src;", nullptr, nullptr, nullptr);
    std::filesystem::remove(aside, ec);
    return false;
  }
  const bool foreign_keys = ForeignKeysOn(db);
  // The rows go in table by table; links between tables hold again
  // only once all of them are in.
  sqlite3_exec(db, "PRAGMA foreign_keys=OFF;", nullptr, nullptr, nullptr);
  bool ok = Exec(db, "BEGIN IMMEDIATE;", error);
  if (ok) {
    ok = MoveRows(db, report, error) && (!upgrade || upgrade(error)) && Exec(db, "COMMIT;", error);
    if (!ok && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
  }
  if (foreign_keys) sqlite3_exec(db, "PRAGMA foreign_keys=ON;", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "DETACH DATABASE bkp_aside;", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "DETACH DATABASE bkp_src;", nullptr, nullptr, nullptr);
  if (!ok || report.aside_tables.empty()) {
    std::filesystem::remove(aside, ec);
    report.aside_tables.clear();
    if (!ok) report.kept_aside.clear();
  } else {
    report.aside_file = aside;
  }
  return ok;
}

namespace {

// The highest order sequence this database has given: the number kept
// from earlier restores, the highest number on an order, or the count of
// orders (the next number's base), whichever is more. Capped to the
// header's 32 bits, which no depot's orders reach.
int64_t HighestOrderIssued(sqlite3* db) {
  TStatement st(db,
                "SELECT MAX((SELECT user_version FROM pragma_user_version), "
                "IFNULL((SELECT MAX(CAST(SUBSTR(order_no, 9) AS INTEGER)) FROM deliveries "
                "WHERE order_no GLOB 'GW-[0-9][0-9][0-9][0-9]-[0-9]*'), 0), "
                "(SELECT COUNT(*) FROM deliveries));");
  const int64_t n = st.Step() ? st.Int64(0) : 0;
  return std::min<int64_t>(n, 0x7fffffff);
}

// The number a copy kept from its own earlier restores (0 when it cannot
// be read): a copy restored on another machine brings it along.
int64_t KeptOrderMark(const std::string& source) {
  TConnection src(source, SQLITE_OPEN_READONLY);
  if (!src.Ok()) return 0;
  TQuery q(src.Get(), "PRAGMA user_version;");
  return q.Step() == SQLITE_ROW ? std::atoll(q.Text(0).c_str()) : 0;
}

}  // namespace

std::string AsideFileFor(const std::string& path) { return path + ".kept_aside.bak"; }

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

bool RestoreDatabaseTables(const std::string& path, const std::string& source, TTableCopyReport& report,
                           std::string& error) {
  TConnection db(path, SQLITE_OPEN_READWRITE);
  if (!db.Ok()) {
    error = db.Error();
    return false;
  }
  sqlite3_busy_timeout(db.Get(), kRestoreBusyMs);
  return CopyTablesFrom(db.Get(), source, AsideFileFor(path), report, error);
}

void TGasWaterDB::SnapshotDatabase(const std::string& target) {
  std::string error;
  if (!BackupInto(db_, target, error)) throw TDbError("Could not copy the depot database: " + error);
}

bool TGasWaterDB::RestoreTablesFrom(const std::string& source, TTableCopyReport& report, std::string& error) {
  // The highest order number given so far, kept in the file's header (the
  // user version), which a restore of the tables leaves where it is.
  const int64_t issued = std::max(HighestOrderIssued(db_), KeptOrderMark(source));
  // The depot's schema is brought up to date inside the restore's own
  // transaction: a copy from an older engine never shows half a schema.
  auto upgrade = [this, issued](std::string& e) {
    for (const std::string& sql : DepotTableStatements())
      if (!Exec(db_, sql, e)) return false;
    for (const char* sql : kDepotIndexes)
      if (!Exec(db_, sql, e)) return false;
    if (!Exec(db_, "PRAGMA user_version = " + std::to_string(issued) + ";", e)) return false;
    return Exec(db_, kSalesByShiftIndex, e);
  };
  if (!CopyTablesFrom(db_, source, AsideFileFor(path_), report, error, upgrade)) return false;
  // The rows counted before are gone, for this connection and its reader.
  restores_->fetch_add(1);
  return true;
}

void TGasWaterDB::EachOrderMissingFrom(const std::string& source, const std::function<void(TRowCursor&)>& each) {
  TStatement attach = Prepare("ATTACH DATABASE :src AS removal_src;");
  attach.Bind(":src", source);
  attach.Step();
  struct TDetach {
    sqlite3* db;
    ~TDetach() { sqlite3_exec(db, "DETACH DATABASE removal_src;", nullptr, nullptr, nullptr); }
  } detach{db_};
  {
    TStatement st(db_,
                  "SELECT * FROM main.deliveries WHERE order_no NOT IN "
                  "(SELECT order_no FROM removal_src.deliveries) ORDER BY id DESC;");
    TRowCursor rows(std::move(st), kDeliveriesTable);
    each(rows);
  }
}

}  // namespace tovani
