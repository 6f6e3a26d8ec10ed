// The large depot database the benchmarks and the load tests run against: a
// year of orders, a big catalogue, many riders and a long empties ledger.
// The file is created by TGasWaterDB, so its schema is the engine's own; the
// rows are then written with plain SQLite inserts in one transaction.
// Everything is derived from the seed: the same shape and seed give the same
// file content.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

struct sqlite3_stmt;

namespace tovani {
class TGasWaterDB;
}

namespace tovani::bench {

struct TBenchDbShape {
  int orders = 100000;        // spread over the 365 days that end on `today`
  int items = 1000;           // catalogue rows; every 10th is an accessory
  int riders = 200;
  int ledger_rows = 10000;    // one per customer and item
  int refill_batches = 2000;
  std::time_t today = 0;      // the last day with orders; 0 means now
  uint64_t seed = 20250307;
};

// Writes the rows into a new file at `path` (the folder is created; an
// existing file is replaced). The stock, ledger and rider counters agree
// with the orders the way the depot's own operations would leave them.
// Raises std::runtime_error on any SQLite failure.
void MakeBenchDatabase(const std::string& path, const TBenchDbShape& shape);

// Adds a catalogue item with stock no benchmark run can exhaust; its id.
// Raises std::runtime_error when the catalogue refuses it.
int32_t AddBenchItem(TGasWaterDB& db, const std::string& sku);

// Steps every row of `st` and reads every column, as a serialiser would,
// then resets it: the raw-SQLite side of a benchmark's comparison.
void DrainRows(sqlite3_stmt* st);

}  // namespace tovani::bench
