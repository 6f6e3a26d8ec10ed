/*
 * Wraps one SQLite prepared statement, either prepared and owned here (finalized on destruction)
 * or borrowed already prepared (reset, bindings cleared and the caller's in-use flag set back to
 * false on destruction). Callers bind by name or by 1-based position, call Step until it returns
 * false or Exec to drain it, then read columns by index or by name. Every SQLite failure becomes a
 * TDbError carrying the connection's message.
 */
#include "depot/statement.h"

#include <string>
#include <utility>

namespace tovani {

TStatement::TStatement(sqlite3* db, std::string_view sql) : db_(db) {
  // The message is copied before finalizing because later SQLite calls may overwrite it. The throw
  // means no destructor runs, so stmt_ is released here.
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = sqlite3_errmsg(db_);
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    throw TDbError(msg);
  }
}

// owned_ false makes the destructor reset rather than finalize. The flag is raised at once and
// lowered only by the destructor.
TStatement::TStatement(sqlite3* db, sqlite3_stmt* cached, bool* in_use_flag)
    : db_(db), stmt_(cached), owned_(false), in_use_(in_use_flag) {
  *in_use_ = true;
}

TStatement::TStatement(TStatement&& other) noexcept
    : db_(other.db_),
      stmt_(other.stmt_),
      owned_(other.owned_),
      in_use_(other.in_use_),
      names_(std::move(other.names_)) {
  // A null stmt_ makes the source's destructor return at once, so only this object resets or
  // finalizes the statement and lowers the flag.
  other.stmt_ = nullptr;
  other.owned_ = true;
  other.in_use_ = nullptr;
}

TStatement::~TStatement() {
  if (!stmt_) return;
  if (owned_) {
    sqlite3_finalize(stmt_);
  } else {
    // Leaves the borrowed statement with no row in progress and none of this use's values.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    *in_use_ = false;
  }
}

void TStatement::Check(int rc, const char* what) {
  if (rc != SQLITE_OK) throw TDbError(std::string(what) + ": " + sqlite3_errmsg(db_));
}

int TStatement::ParamIndex(const char* name) {
  // SQLite numbers parameters from 1, so 0 means no such name, for instance ":qty" passed as
  // "qty".
  int idx = sqlite3_bind_parameter_index(stmt_, name);
  if (idx == 0) throw TDbError(std::string("unknown statement parameter ") + name);
  return idx;
}

TStatement& TStatement::Bind(const char* name, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's view may end before Step.
  Check(sqlite3_bind_text(stmt_, ParamIndex(name), value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT),
        "bind");
  return *this;
}

TStatement& TStatement::Bind(const char* name, int32_t value) {
  Check(sqlite3_bind_int(stmt_, ParamIndex(name), value), "bind");
  return *this;
}

TStatement& TStatement::Bind(const char* name, int64_t value) {
  Check(sqlite3_bind_int64(stmt_, ParamIndex(name), value), "bind");
  return *this;
}

TStatement& TStatement::Bind(const char* name, double value) {
  Check(sqlite3_bind_double(stmt_, ParamIndex(name), value), "bind");
  return *this;
}

TStatement& TStatement::BindAt(int index, std::string_view value) {
  Check(sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT),
        "bind");
  return *this;
}

TStatement& TStatement::BindAt(int index, int32_t value) {
  Check(sqlite3_bind_int(stmt_, index, value), "bind");
  return *this;
}

TStatement& TStatement::BindAt(int index, double value) {
  Check(sqlite3_bind_double(stmt_, index, value), "bind");
  return *this;
}

bool TStatement::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  std::string msg = sqlite3_errmsg(db_);
  sqlite3_reset(stmt_);
  throw TDbError(msg);
}

void TStatement::Exec() {
  while (Step()) {
  }
}

int TStatement::ColumnCount() const { return sqlite3_column_count(stmt_); }

int TStatement::ColumnIndex(std::string_view name) {
  // Names are loaded on the first call, which needs no Step because column names come from the
  // prepared statement; later calls only search the list.
  if (names_.empty()) {
    int n = sqlite3_column_count(stmt_);
    names_.reserve(n);
    for (int i = 0; i < n; ++i) {
      const char* c = sqlite3_column_name(stmt_, i);
      names_.emplace_back(c ? c : "");
    }
  }
  for (size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == name) return static_cast<int>(i);
  return -1;
}

int TStatement::Need(std::string_view name) {
  int i = ColumnIndex(name);
  if (i < 0) throw TDbError("no column named " + std::string(name));
  return i;
}

std::string_view TStatement::TextView(int col) {
  const unsigned char* p = sqlite3_column_text(stmt_, col);
  // NULL gives an empty view; the byte count is taken after the text so it measures the text form.
  if (!p) return {};
  return std::string_view(reinterpret_cast<const char*>(p),
                          static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
}

std::string TStatement::Text(int col) { return std::string(TextView(col)); }

int32_t TStatement::Int(int col) { return sqlite3_column_int(stmt_, col); }

int64_t TStatement::Int64(int col) { return sqlite3_column_int64(stmt_, col); }

double TStatement::Double(int col) { return sqlite3_column_double(stmt_, col); }

}  // namespace tovani
