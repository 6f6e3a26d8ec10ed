// A prepared SQLite statement with named parameters (":qty") and columns
// read by name. Errors raise TDbError with SQLite's message.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tovani {

class TDbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The database file was deleted or replaced while it was open: nothing
// written through this connection would survive, so writes are refused.
class TDbMovedError : public TDbError {
 public:
  using TDbError::TDbError;
};

class TStatement {
 public:
  // Prepares `sql` on `db`, or borrows `cached` when given (the statement is
  // then reset and its bindings cleared when this object goes away).
  TStatement(sqlite3* db, std::string_view sql);
  TStatement(sqlite3* db, sqlite3_stmt* cached, bool* in_use_flag);
  ~TStatement();
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;
  // The moved-from statement is left empty and releases nothing.
  TStatement(TStatement&& other) noexcept;
  TStatement& operator=(TStatement&&) = delete;

  // Bind by name including the colon (":qty"). Unknown names raise.
  TStatement& Bind(const char* name, std::string_view value);
  TStatement& Bind(const char* name, const char* value) { return Bind(name, std::string_view(value)); }
  TStatement& Bind(const char* name, const std::string& value) { return Bind(name, std::string_view(value)); }
  TStatement& Bind(const char* name, int32_t value);
  TStatement& Bind(const char* name, int64_t value);
  TStatement& Bind(const char* name, double value);
  // Bind by position, the first parameter being 1.
  TStatement& BindAt(int index, std::string_view value);
  TStatement& BindAt(int index, int32_t value);
  TStatement& BindAt(int index, double value);

  // Advances to the next row; false when done. Raises on error.
  bool Step();
  // Runs a statement that returns no rows.
  void Exec();

  // Column index by name (-1 when absent); cached after the first row.
  int ColumnIndex(std::string_view name);
  bool HasColumn(std::string_view name) { return ColumnIndex(name) >= 0; }
  std::string Text(int col);
  int32_t Int(int col);
  int64_t Int64(int col);
  double Double(int col);
  std::string_view TextView(int col);  // valid until the next Step
  std::string Text(std::string_view name) { return Text(Need(name)); }
  int32_t Int(std::string_view name) { return Int(Need(name)); }
  int64_t Int64(std::string_view name) { return Int64(Need(name)); }
  double Double(std::string_view name) { return Double(Need(name)); }
  int ColumnCount() const;
  sqlite3_stmt* Raw() { return stmt_; }

 private:
  int Need(std::string_view name);
  int ParamIndex(const char* name);
  void Check(int rc, const char* what);

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  bool owned_ = true;
  bool* in_use_ = nullptr;
  std::vector<std::string> names_;  // column names, filled lazily
};

}  // namespace tovani
