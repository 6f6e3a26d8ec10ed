// Figure M1: a month's M-Pesa statement (10,000 lines) imported and matched
// against a depot with a million orders, in process, and the memory it
// takes above the idle engine, beside the time SQLite alone takes to read
// the month's M-Pesa orders and the statement's lines.
//   mpesa_bench --history-db=FILE [--lines=N]
// The statement is made from the copy's own last 30 days: nine lines in
// ten carry the code and amount of an M-Pesa order, the rest are payments
// no order records.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "bench/harness/bench_db.h"
#include "bench/harness/bench_report.h"
#include "bench/harness/raw_reader.h"
#include "depot/gas_water_db.h"

namespace tovani::bench {
namespace {

// A line of /proc/self/status ("VmRSS", "VmHWM") in MiB.
double StatusMiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::strlen(key) + 1) / 1024.0;
  return 0;
}

// Starts the peak over from what the process holds now.
void ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

struct TMonth {
  std::string from, to, csv;
  int lines = 0;
};

TMonth MakeStatement(const std::string& file, int lines) {
  TMonth m;
  TRawReader raw(file);
  sqlite3_stmt* span = raw.Prepare("SELECT date(MAX(created_at), '-29 days'), date(MAX(created_at)) FROM deliveries;");
  if (sqlite3_step(span) != SQLITE_ROW || !sqlite3_column_text(span, 0)) throw std::runtime_error("no orders");
  m.from = reinterpret_cast<const char*>(sqlite3_column_text(span, 0));
  m.to = reinterpret_cast<const char*>(sqlite3_column_text(span, 1));
  sqlite3_stmt* orders = raw.Prepare(
      "SELECT mpesa_ref, created_at, total_amount FROM deliveries WHERE created_at >= ?1 AND payment_method = "
      "'M-Pesa' AND mpesa_ref <> '' ORDER BY id LIMIT ?2;");
  sqlite3_bind_text(orders, 1, m.from.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(orders, 2, lines - lines / 10);
  m.csv = "M-PESA STATEMENT\r\nOrganization Name:,BENCH DEPOT\r\n\r\n"
          "Receipt No.,Completion Time,Details,Transaction Status,Paid In,Withdrawn,Balance,Other Party Info\r\n";
  double balance = 0;
  auto row = [&](const std::string& code, const std::string& at, double amount) {
    balance += amount;
    m.csv += Fmt("%s,%s,\"Pay Bill Online from 2547******%03d, Acc. GAS\",Completed,\"%.2f\",,\"%.2f\",\"2547******%03d - "
                 "Customer\"\r\n",
                 code.c_str(), at.c_str(), m.lines % 1000, amount, balance, m.lines % 1000);
    ++m.lines;
  };
  while (sqlite3_step(orders) == SQLITE_ROW)
    row(reinterpret_cast<const char*>(sqlite3_column_text(orders, 0)),
        reinterpret_cast<const char*>(sqlite3_column_text(orders, 1)), sqlite3_column_double(orders, 2));
  for (int i = 0; m.lines < lines; ++i) row(Fmt("ZZB%07d", i), m.to + " 12:00:00", 100 + i % 900);
  return m;
}

void Measure(const std::string& file, int lines) {
  const TMonth month = MakeStatement(file, lines);
  TGasWaterDB db(file, false);
  TMpesaReconciliation warm;
  std::string error;
  db.ReconcileMpesa(month.to, month.to, warm, error);  // the engine as it idles: open, schema read
  const double idle = StatusMiB("VmRSS");
  ResetPeak();
  auto t0 = TBenchClock::now();
  TMpesaImportResult imported;
  if (!db.ImportMpesaStatement(month.csv, "Bench", imported, error)) throw std::runtime_error(error);
  TMpesaReconciliation r;
  if (!db.ReconcileMpesa(month.from, month.to, r, error)) throw std::runtime_error(error);
  const double ms = MsSince(t0);
  const double above = std::max(0.0, StatusMiB("VmHWM") - idle);

  TRawReader raw(file);
  sqlite3_stmt* orders = raw.Prepare(
      "SELECT id, order_no, mpesa_ref, created_at, total_amount FROM deliveries WHERE created_at BETWEEN ?1 AND ?2 "
      "AND payment_method = 'M-Pesa' ORDER BY id;");
  sqlite3_stmt* statement = raw.Prepare("SELECT * FROM mpesa_statement WHERE completed_at BETWEEN ?1 AND ?2;");
  const std::string from = month.from + " 00:00:00", to = month.to + " 23:59:59";
  for (sqlite3_stmt* st : {orders, statement}) {
    sqlite3_bind_text(st, 1, from.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, to.c_str(), -1, SQLITE_TRANSIENT);
  }
  t0 = TBenchClock::now();
  DrainRows(orders);
  DrainRows(statement);
  const double base = MsSince(t0);

  std::printf("%s to %s: %d lines, %d imported, %d skipped; matched %zu, unrecorded %zu, missing %zu\n",
              month.from.c_str(), month.to.c_str(), month.lines, imported.imported, imported.skipped,
              r.matched.size(), r.unrecorded.size(), r.missing.size());
  Figure(Fmt("FIGURE M1 import and match of a %d-line statement at a million orders: %.0f ms (target <= 2000 ms), "
             "%.1f MiB above idle (target <= 64 MiB); the month's M-Pesa orders and lines on SQLite alone %.0f ms "
             "(baseline), ratio %.2f: %s",
             month.lines, ms, above, base, ms / std::max(base, 0.001), Verdict(ms <= 2000 && above <= 64)));
}

}  // namespace
}  // namespace tovani::bench

int main(int argc, char** argv) {
  using namespace tovani::bench;
  std::string history_db;
  int lines = 10000;
  for (int i = 1; i < argc; ++i) {
    if (!std::strncmp(argv[i], "--history-db=", 13)) history_db = argv[i] + 13;
    else if (!std::strncmp(argv[i], "--lines=", 8)) lines = std::max(10, std::atoi(argv[i] + 8));
  }
  if (history_db.empty()) {
    std::fprintf(stderr, "usage: %s --history-db=FILE [--lines=N]\n", argv[0]);
    return 2;
  }
  return RunInWorkFolder("mpesa_bench", TOVANI_APP_DIR, history_db,
                         [&](const TBenchFolders& f) { Measure(f.db_file, lines); });
}
