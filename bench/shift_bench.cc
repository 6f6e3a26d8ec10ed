// Figures X1 and X2: the X report of a till's shift of 3,000 sales in a depot
// with a million orders, in process beside the raw SQLite time of the same
// queries, and over loopback HTTP.
//   shift_bench --history-db=FILE [--app=DIR] [--sales=N] [--rounds=N]
// The shift's sales are written into a copy of --history-db first: cash with
// change, M-Pesa with a code and with the code to follow, two lines each,
// and a few drawer entries. Each pair is measured in alternating calls.
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/harness/bench_db.h"
#include "bench/harness/bench_report.h"
#include "bench/harness/engine_process.h"
#include "bench/harness/loopback_http.h"
#include "bench/harness/raw_reader.h"
#include "depot/gas_water_db.h"
#include "depot/shift_steps.h"

namespace tovani::bench {
namespace {

// kTill is the workstation under which the shift is opened, its sales are written and its open
// shift is looked up. The HTTP request below spells the same name as "Bench%20Till", so the two
// must change together.
constexpr const char* kTill = "Bench Till";

// Opens the till's shift and writes its sales; the shift's id.
int32_t WriteShift(const std::string& file, int sales) {
  TGasWaterDB db(file, false);
  // Two items make every sale two lines: one gas and one water.
  const int32_t gas = AddBenchItem(db, "XB-GAS13"), water = AddBenchItem(db, "XB-W20");
  std::string error;
  TShiftRecord shift;
  // The shift is opened before any sale is written, and OpenShift fills shift.id, which is what
  // this function returns. A refused opening ends the run.
  if (!db.OpenShift({.workstation = kTill, .opening_float = 5000}, shift, error)) throw std::runtime_error(error);
  for (int i = 0; i < sales; ++i) {
    TSaleRequest s;
    s.head.customer_name = "Bench Customer";
    s.head.customer_phone = "0711999000";
    // Every fifth sale (i = 0, 5, 10, …) brings back no empty on its gas line, so the shift holds
    // exchanges both with and without shells.
    s.lines = {{.cylinder_id = gas, .qty = 1, .empties_returned = i % 5 == 0 ? 0 : 1},
               {.cylinder_id = water, .qty = 2, .empties_returned = 2}};
    s.workstation = kTill;
    // The payment rotates on i % 3: cash with 6000 tendered, M-Pesa with a code, then M-Pesa to
    // follow. For 3,000 sales that is 1,000 of each.
    switch (i % 3) {
      case 0:
        s.head.payment_method = "Cash";
        s.tendered_given = true;
        s.cash_tendered = 6000;
        break;
      case 1:
        s.head.payment_method = "M-Pesa";
        // The code is built from the sale's index, e.g. i = 1 gives "XB00000001", so no two sales
        // of one run share a code.
        s.head.mpesa_ref = Fmt("XB%08d", i);
        break;
      default:
        s.head.payment_method = "M-Pesa";
        s.mpesa_to_follow = true;
    }
    TSaleResult out;
    if (!db.CreateSale(s, out, error)) throw std::runtime_error(error);
    // A drawer entry is written every 300th sale, "in" when i is also a multiple of 600. With
    // 3,000 sales that is 10 entries, 5 in (0, 600, …, 2400) and 5 out.
    if (i % 300 == 0) {
      TShiftCashRecord cash;
      if (!db.ShiftCash({.workstation = kTill, .direction = i % 600 == 0 ? "in" : "out", .amount = 100,
                         .reason = "Bench drawer entry"},
                        cash, error))
        throw std::runtime_error(error);
    }
  }
  return shift.id;
}

void MeasureInProcess(const std::string& file, int32_t shift_id, int rounds) {
  TGasWaterDB db(file, false);
  // The raw reader opens the same file apart from the engine, so the baseline pays only SQLite's
  // own cost for the same statements.
  TRawReader raw(file);
  std::vector<sqlite3_stmt*> queries;
  // The text is bound with SQLITE_STATIC because kTill is a string literal that outlives the
  // statement. Every statement is prepared and bound once, before the timed loop.
  sqlite3_stmt* find = raw.Prepare("SELECT * FROM shifts WHERE workstation = ?1 AND status = 'open';");
  sqlite3_bind_text(find, 1, kTill, -1, SQLITE_STATIC);
  for (const char* sql : kShiftFigureQueries) {
    sqlite3_stmt* st = raw.Prepare(sql);
    // The shift id is bound by the name ":sid", looked up in each statement's own text.
    sqlite3_bind_int(st, sqlite3_bind_parameter_index(st, ":sid"), shift_id);
    queries.push_back(st);
  }
  std::vector<double> engine_ms, raw_ms;
  TShiftFigures f;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = TBenchClock::now();
    // False means no open shift is found for the till; the run then stops rather than timing an
    // empty report.
    if (!db.OpenShiftFigures(kTill, f)) throw std::runtime_error("the bench till has no open shift");
    engine_ms.push_back(MsSince(t0));
    t0 = TBenchClock::now();
    DrainRows(find);
    for (sqlite3_stmt* st : queries) DrainRows(st);
    raw_ms.push_back(MsSince(t0));
  }
  // f holds the figures of the last round, printed once as a check that the report saw the written
  // shift.
  std::printf("shift %d: %d sales, %d items, expected cash %.2f\n", shift_id, f.sales_count, f.items_sold,
              f.methods.front().expected);
  // X1 is the ratio of the medians, engine over raw SQLite, and it passes at 3 or below.
  const double engine = Percentiles(engine_ms).p50, base = Percentiles(raw_ms).p50, ratio = engine / base;
  Figure(Fmt("FIGURE X1 X report of a %d-sale shift at a million orders, in process: %.3f ms p50, its queries on "
             "SQLite alone %.3f ms (baseline), ratio %.2f (target <= 3): %s",
             f.sales_count, engine, base, ratio, Verdict(ratio <= 3)));
}

void MeasureHttp(const std::string& app, int rounds) {
  TEngineProcess engine(app);
  engine.Start(600000);
  // "Bench%20Till" is kTill with its space percent-encoded.
  const std::string request = RequestText("GET", "/api/shift/report?workstation=Bench%20Till");
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = TBenchClock::now();
    if (Exchange(engine.Port(), request).status != 200) throw std::runtime_error("GET /api/shift/report failed");
    ms.push_back(MsSince(t0));
  }
  engine.Signal(SIGTERM);
  engine.Wait(120000);
  // Both p50 and p99 are reported, but the verdict rests on p50 alone, at 50 ms or below.
  const TStats s = Percentiles(ms);
  Figure(Fmt("FIGURE X2 GET /api/shift/report of that shift over HTTP: %.3f ms p50 (p99 %.3f), target <= 50 ms "
             "p50 (baseline): %s",
             s.p50, s.p99, Verdict(s.p50 <= 50)));
}

}  // namespace
}  // namespace tovani::bench

int main(int argc, char** argv) {
  using namespace tovani::bench;
  std::string history_db, app_dir = TOVANI_APP_DIR;
  int sales = 3000, rounds = 200;
  for (int i = 1; i < argc; ++i) {
    if (!std::strncmp(argv[i], "--history-db=", 13)) history_db = argv[i] + 13;
    else if (!std::strncmp(argv[i], "--app=", 6)) app_dir = argv[i] + 6;
    else if (!std::strncmp(argv[i], "--sales=", 8)) sales = std::max(1, std::atoi(argv[i] + 8));
    else if (!std::strncmp(argv[i], "--rounds=", 9)) rounds = std::max(10, std::atoi(argv[i] + 9));
  }
  // Without --history-db the usage line is printed and the exit code is 2.
  if (history_db.empty()) {
    std::fprintf(stderr, "usage: %s --history-db=FILE [--app=DIR] [--sales=N] [--rounds=N]\n", argv[0]);
    return 2;
  }
  return RunInWorkFolder("shift_bench", app_dir, history_db, [&](const TBenchFolders& f) {
    // The shift must be written first: both measurements read that shift, and the in-process one
    // needs its id.
    const int32_t shift_id = WriteShift(f.db_file, sales);
    MeasureInProcess(f.db_file, shift_id, rounds);
    MeasureHttp(f.app, rounds);
  });
}
