// The depot connection itself, for tests that must look at what only it
// shows: its own settings and rows it has written but not committed.
// Header-only: the test build compiles only *_test.cc files.
#pragma once

#include <sqlite3.h>

#include <string>

#include "depot/gas_water_db.h"

namespace tovani {

class TGasWaterDBTestAccess {
 public:
  static sqlite3* Connection(TGasWaterDB& db) { return db.db_; }
  // Runs statement text on the depot's own connection; raises TDbError.
  static void Exec(TGasWaterDB& db, const std::string& sql) { db.ExecSQL(sql); }
};

}  // namespace tovani
