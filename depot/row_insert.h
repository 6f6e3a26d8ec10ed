// Writes a whole record as a new row of its table, for the operations kept
// outside TGasWaterDB (reminders, the cylinder register) as for its own.
#pragma once

#include <cstdint>
#include <string>

#include "depot/tables.h"

namespace tovani {

class TGasWaterDB;

// Binds every column but the first (the id key) of `sql` (InsertRowSql of
// `table`) from `record` and runs it; returns the id given.
int32_t InsertTableRow(TGasWaterDB& db, const TTable& table, const std::string& sql, const void* record);

template <typename TRecord>
int32_t InsertOwnRecord(TGasWaterDB& db, const TRecord& r) {
  static const std::string sql = InsertRowSql(TTableOf<TRecord>::kTable);
  return InsertTableRow(db, TTableOf<TRecord>::kTable, sql, &r);
}

}  // namespace tovani
