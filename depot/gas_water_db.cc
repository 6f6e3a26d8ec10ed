#include "depot/gas_water_db.h"

#include <filesystem>

#include "depot/row_insert.h"
#include "depot/schema.h"

namespace tovani {

TGasWaterDB::TGasWaterDB(const std::string& path, bool seed_demo, TClock clock)
    : path_(path), clock_(std::move(clock)) {
  try {
    std::filesystem::path full = std::filesystem::absolute(path_);
    if (full.has_parent_path()) std::filesystem::create_directories(full.parent_path());
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      throw TDbError("Cannot open the depot database " + path_ + ": " + msg);
    }
    sqlite3_exec(db_, kDepotPragmas, nullptr, nullptr, nullptr);  // tuning only; result ignored
    EnsureSchema();
    SeedSettings();
    if (seed_demo) SeedDemoData();
  } catch (...) {
    CloseConnection();
    throw;
  }
}

TGasWaterDB::TGasWaterDB(const TGasWaterDB& writer, TReadOnly)
    : path_(writer.path_), read_only_(true), clock_(writer.clock_), restores_(writer.restores_) {
  if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    CloseConnection();
    throw TDbError("Cannot open the depot database " + path_ + " for reading: " + msg);
  }
  sqlite3_exec(db_, kReaderPragmas, nullptr, nullptr, nullptr);  // tuning only; result ignored
}

std::unique_ptr<TGasWaterDB> TGasWaterDB::OpenReader() {
  return std::unique_ptr<TGasWaterDB>(new TGasWaterDB(*this, TReadOnly{}));
}

void TGasWaterDB::BeginRead() {
  if (sqlite3_get_autocommit(db_)) ExecSQL("BEGIN;");
}

void TGasWaterDB::EndRead() {
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "COMMIT;", nullptr, nullptr, nullptr);
}

std::string TGasWaterDB::ChangeStamp() {
  TStatement st = Prepare("PRAGMA data_version;");
  const int64_t version = st.Step() ? st.Int64(0) : 0;
  // The data version leaves out this connection's own commits; its count of
  // changed rows covers them.
  return std::to_string(version) + "." + std::to_string(sqlite3_total_changes64(db_));
}

TGasWaterDB::~TGasWaterDB() {
  if (db_ && !read_only_ && InTransaction()) {
    try {
      CommitWork();
    } catch (...) {
      // Closing must go on; SQLite rolls back what could not be committed.
    }
  }
  CloseConnection();
}

void TGasWaterDB::CloseConnection() {
  for (auto& [sql, cached] : cache_) sqlite3_finalize(cached->stmt);
  cache_.clear();
  if (!db_) return;
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
  if (!read_only_) sqlite3_exec(db_, kCloseDepot, nullptr, nullptr, nullptr);
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

void TGasWaterDB::EnsureSchema() {
  for (const std::string& sql : DepotTableStatements()) ExecSQL(sql);
  for (const char* sql : kDepotIndexes) ExecSQL(sql);
  CommitWork();
  for (const std::string& sql : DepotColumnAdditions()) {
    try {
      ExecSQL(sql);
      CommitWork();
    } catch (const TDbError&) {
      // The column is already there: the expected outcome on every later start.
      RollbackWork();
    }
  }
  ExecSQL(kSalesByShiftIndex);
  CommitWork();
}

void TGasWaterDB::ExecSQL(const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    throw TDbError(msg);
  }
}

TStatement TGasWaterDB::Prepare(std::string_view sql) {
  auto it = cache_.find(std::string(sql));
  if (it == cache_.end()) {
    auto entry = std::make_unique<TCachedStatement>();
    if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &entry->stmt, nullptr) != SQLITE_OK) {
      std::string msg = sqlite3_errmsg(db_);
      sqlite3_finalize(entry->stmt);
      throw TDbError(msg);
    }
    it = cache_.emplace(std::string(sql), std::move(entry)).first;
  }
  // A statement already being stepped (a lookup inside a listing of the same
  // text) gets a private copy instead of the shared one.
  if (it->second->in_use) return TStatement(db_, sql);
  return TStatement(db_, it->second->stmt, &it->second->in_use);
}

namespace {

// Said to the clerk whose entry was refused: what happened and what to do.
std::string MovedMessage(const std::string& path) {
  return "The depot database file " + path +
         " was deleted or replaced while Tovani Gas was running, so this entry was not saved. Close Tovani Gas "
         "and restore the latest backup before recording anything more.";
}

}  // namespace

bool TGasWaterDB::FileHasMoved() {
  int moved = 0;
  return sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0;
}

void TGasWaterDB::BeginWork() {
  if (!sqlite3_get_autocommit(db_)) return;
  // A write to a file that is gone would be acknowledged and then lost.
  if (FileHasMoved()) throw TDbMovedError(MovedMessage(path_));
  ExecSQL("BEGIN IMMEDIATE;");
}

void TGasWaterDB::CommitWork() {
  if (sqlite3_get_autocommit(db_)) return;
  if (FileHasMoved()) {
    RollbackWork();
    throw TDbMovedError(MovedMessage(path_));
  }
  ExecSQL("COMMIT;");
}

void TGasWaterDB::RollbackWork() {
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
}

int32_t TGasWaterDB::InsertRow(const TTable& table, const std::string& sql, const void* record) {
  return InsertTableRow(*this, table, sql, record);
}

int32_t InsertTableRow(TGasWaterDB& db, const TTable& table, const std::string& sql, const void* record) {
  TStatement st = db.Prepare(sql);
  // Only read from: the accessor hands out members of any record it is given.
  void* fields = const_cast<void*>(record);
  for (size_t i = 1; i < table.columns.size(); ++i) {
    const TFieldRef f = table.columns[i].field(fields);
    const int at = static_cast<int>(i);
    if (f.text) st.BindAt(at, *f.text);
    else if (f.integer) st.BindAt(at, *f.integer);
    else st.BindAt(at, *f.real);
  }
  st.Exec();
  return db.LastInsertId();
}

bool TGasWaterDB::InTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

int32_t TGasWaterDB::LastInsertId() { return static_cast<int32_t>(sqlite3_last_insert_rowid(db_)); }

}  // namespace tovani
