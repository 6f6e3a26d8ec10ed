// A read-only SQLite connection with the engine's reader tuning: the raw
// side of the benchmarks' comparisons.
#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "depot/schema.h"

namespace tovani::bench {

// Owns a read-only SQLite connection and every statement it prepares, finalizing them all before
// closing the connection. Prepare raises with SQLite's message on bad SQL.
class TRawReader {
 public:
  explicit TRawReader(const std::string& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open " + file);
    sqlite3_exec(db_, kReaderPragmas, nullptr, nullptr, nullptr);
  }
  ~TRawReader() {
    for (sqlite3_stmt* st : prepared_) sqlite3_finalize(st);
    sqlite3_close(db_);
  }
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
    // Kept until destruction; callers must not finalize it themselves.
    prepared_.push_back(st);
    return st;
  }
  long long Int(const std::string& sql) {
    sqlite3_stmt* st = Prepare(sql);
    // 0 when no row comes back; the reset lets the kept statement run again.
    long long v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_reset(st);
    return v;
  }

 private:
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> prepared_;
};

}  // namespace tovani::bench
