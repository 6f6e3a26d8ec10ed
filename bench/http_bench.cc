// Figures 2 to 5: the built engine as a separate process on a copy of the
// large database, driven over loopback HTTP, each figure against a baseline
// measured in the same run.
//   http_bench --db=FILE [--app=DIR] [--seconds=N] [--figures=2345]
// --app: the application folder to copy (default: this build's); --seconds:
// the length of each delivery load run; --figures: which figures to measure.
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/harness/bench_db.h"
#include "bench/harness/bench_report.h"
#include "bench/harness/engine_process.h"
#include "bench/harness/loopback_http.h"
#include "depot/schema.h"
#include "depot/state_queries.h"
#include "base/text.h"

namespace tovani::bench {
namespace {

namespace fs = std::filesystem;
using TClockType = TBenchClock;

// --- figure 5: cold start -------------------------------------------------

// Process start to the first answered request: the child's own listening
// port is looked up in /proc and asked until it answers.
double ColdStartOnce(const std::string& folder) {
  TEngineProcess engine(folder);
  engine.Spawn();
  const std::string probe = RequestText("GET", "/tovani-bench-cold-start");
  double ms = -1;
  // The loop gives up 30 seconds after the spawn; `ms` then stays -1, and the throw below comes
  // only after SIGTERM and Wait, so the child is signalled whether or not it answered.
  while (MsSince(engine.SpawnedAt()) < 30000) {
    std::vector<int> ports = ListeningPorts(engine.Pid());
    // Only the first listening port found for the child is tried, and any status other than 0
    // counts as an answer, so an error answer to the probe route stops the clock just as a 200
    // would.
    if (!ports.empty() && Exchange(ports.front(), probe).status != 0) {
      ms = MsSince(engine.SpawnedAt());
      break;
    }
    // The half-millisecond pause between polls sets how finely the start time can be resolved.
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  engine.WaitUntilListening(30000);
  engine.Signal(SIGTERM);
  engine.Wait(30000);
  if (ms < 0) throw std::runtime_error("the engine never answered");
  return ms;
}

void MeasureColdStart(const std::string& folder, const std::string& db) {
  std::vector<double> engine, cli;
  // Each engine start is paired with one sqlite3 CLI run that opens the same database and reads
  // one settings column, so the two sides alternate five times.
  for (int i = 0; i < 5; ++i) {
    engine.push_back(ColdStartOnce(folder));
    cli.push_back(TimeProgram({"sqlite3", db, "SELECT depot_name FROM settings;"}));
  }
  // A baseline median of 0 prints a ratio of 0 instead of dividing by zero.
  TStats e = Percentiles(engine), c = Percentiles(cli);
  Figure(Fmt("FIGURE 5a cold start (process start to first answer): p50 %.1f ms, worst of 5 %.1f ms; "
             "baseline sqlite3 CLI start+open+query %.1f ms; ratio %.1f (no target)",
             e.p50, *std::max_element(engine.begin(), engine.end()), c.p50, c.p50 > 0 ? e.p50 / c.p50 : 0));
}

// --- figure 3: the state document -----------------------------------------

// The statements one GET /api/state runs besides the engine's own listing
// and daily-flow queries (settings and key figures).
const char* const kStateQueries[] = {
    "SELECT * FROM settings WHERE id = 1;",
    "SELECT low_full_alert FROM settings WHERE id = 1;",
    "SELECT COUNT(*) AS skus, COALESCE(SUM(full_stock), 0) AS full_tot, COALESCE(SUM(empty_stock), 0) AS empty_tot, "
    "COALESCE(SUM(customer_held_empties), 0) AS held_tot, COALESCE(SUM(CASE WHEN full_stock <= 10 THEN 1 ELSE 0 END), 0) "
    "AS low_cnt FROM cylinders WHERE active = 1;",
    "SELECT COUNT(*) AS cnt, COALESCE(SUM(total_amount), 0) AS rev FROM deliveries;",
    "SELECT COUNT(*) AS cnt, COALESCE(SUM(cash_collected), 0) AS cash_tot, COALESCE(SUM(mpesa_collected), 0) AS mpesa_tot "
    "FROM riders WHERE active = 1;",
    "SELECT COALESCE(SUM(deposit_held), 0) AS dep_tot FROM empties_ledger WHERE empties_owed > 0;",
    "SELECT COALESCE(SUM(total_cost), 0) AS cost_tot FROM refill_batches;",
};

// Runs every prepared statement to its end, then binds the daily-flow statement's 14 parameters as
// seven pairs (day, PrefixEnd(day)): day 0 fills ?1 and ?2, day 6 fills ?13 and ?14. The binding
// is inside the timed span, as it is part of the work.
double RawStateOnce(std::vector<sqlite3_stmt*>& prepared, sqlite3_stmt* daily, const std::vector<std::string>& days) {
  auto t0 = TClockType::now();
  for (sqlite3_stmt* st : prepared) DrainRows(st);
  for (int i = 0; i < 7; ++i) {
    sqlite3_bind_text(daily, 2 * i + 1, days[i].c_str(), -1, SQLITE_TRANSIENT);
    // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because PrefixEnd returns a
    // temporary whose text ends with this statement.
    sqlite3_bind_text(daily, 2 * i + 2, PrefixEnd(days[i]).c_str(), -1, SQLITE_TRANSIENT);
  }
  DrainRows(daily);
  return MsSince(t0);
}

// Seven local dates as YYYY-MM-DD, oldest first and today last: i=6 steps back 6 × 86400 seconds,
// i=0 is now.
std::vector<std::string> LastSevenDays() {
  std::vector<std::string> days;
  std::time_t now = std::time(nullptr);
  for (int i = 6; i >= 0; --i) {
    std::time_t t = now - static_cast<std::time_t>(i) * 86400;
    std::tm tm{};
    localtime_r(&t, &tm);
    days.push_back(Fmt("%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
  }
  return days;
}

void MeasureState(int port, pid_t engine_pid, const std::string& db_file) {
  const std::string request = RequestText("GET", "/api/state");
  sqlite3* db = nullptr;
  sqlite3_open_v2(db_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_exec(db, kDepotPragmas, nullptr, nullptr, nullptr);
  std::vector<sqlite3_stmt*> prepared;
  std::vector<const char*> queries(std::begin(kStateQueries), std::end(kStateQueries));
  // The fixed statements come first, then the listing queries; a statement that fails to prepare
  // throws with SQLite's message.
  for (const char* sql : StateListingQueries()) queries.push_back(sql);
  for (const char* sql : queries) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    prepared.push_back(st);
  }
  sqlite3_stmt* daily = nullptr;
  sqlite3_prepare_v2(db, DailyFlowQuery().c_str(), -1, &daily, nullptr);
  std::vector<std::string> days = LastSevenDays();
  // Three unmeasured rounds of both sides pay first-use costs before timing starts.
  for (int i = 0; i < 3; ++i) {
    Exchange(port, request);
    RawStateOnce(prepared, daily, days);
  }

  // One document, then the same statements raw, in turn: a busy moment of
  // the machine falls on both sides alike.
  const int kRuns = 40;
  std::vector<double> http, raw;
  double engine_cpu = 0, raw_cpu = 0;
  size_t bytes = 0;
  for (int i = 0; i < kRuns; ++i) {
    // The engine's CPU is read around the HTTP exchange from its process id, while the raw side is
    // charged with this thread's CPU only.
    const double cpu0 = CpuMs(engine_pid);
    auto t0 = TClockType::now();
    TLoopbackAnswer a = Exchange(port, request);
    http.push_back(MsSince(t0));
    engine_cpu += CpuMs(engine_pid) - cpu0;
    if (a.status != 200) throw std::runtime_error(Fmt("GET /api/state answered %d", a.status));
    // Every answer must be 200, and the reported size is that of the last document.
    bytes = a.body_bytes;
    const double raw0 = ThreadCpuMs();
    raw.push_back(RawStateOnce(prepared, daily, days));
    raw_cpu += ThreadCpuMs() - raw0;
  }
  // Both CPU sums become per-document averages over the 40 runs.
  engine_cpu /= kRuns;
  raw_cpu /= kRuns;
  for (sqlite3_stmt* st : prepared) sqlite3_finalize(st);
  sqlite3_finalize(daily);
  sqlite3_close(db);

  TStats h = Percentiles(http), r = Percentiles(raw);
  double ratio = r.p50 > 0 ? h.p50 / r.p50 : 0;
  // Both conditions must hold: an HTTP median of 30 ms against a raw median of 12 ms gives a ratio
  // of 2.5, which is a MISS although it is under 50 ms.
  bool pass = ratio <= 2.0 && h.p50 <= 50.0;
  Figure(Fmt("FIGURE 3 GET /api/state (%zu KiB): p50 %.1f ms, p99 %.1f ms; raw SQLite of its queries p50 %.1f ms, "
             "p99 %.1f ms; ratio %.2f (target <= 2.00, median <= 50 ms) %s; CPU per document: engine %.1f ms, raw %.1f ms",
             bytes / 1024, h.p50, h.p99, r.p50, r.p99, ratio, pass ? "PASS" : "MISS", engine_cpu, raw_cpu));
}

// --- figure 4: CSV export -------------------------------------------------

void MeasureExport(int port, const std::string& db_file, const std::string& scratch) {
  const std::string request = RequestText("GET", "/api/export/csv?type=sales");
  // One unmeasured export warms the engine before the five timed ones.
  Exchange(port, request);
  std::vector<double> http, cli;
  size_t bytes = 0;
  for (int i = 0; i < 5; ++i) {
    auto t0 = TClockType::now();
    TLoopbackAnswer a = Exchange(port, request);
    http.push_back(MsSince(t0));
    if (a.status != 200) throw std::runtime_error(Fmt("the CSV export answered %d", a.status));
    bytes = a.body_bytes;
    // The CLI's output goes to the scratch file; its size is read once after all five runs, and
    // then the file is removed.
    cli.push_back(TimeProgram({"sqlite3", "-csv", db_file, "SELECT * FROM deliveries ORDER BY id DESC;"}, scratch));
  }
  size_t cli_bytes = fs::file_size(scratch);
  fs::remove(scratch);
  sqlite3* db = nullptr;
  sqlite3_open_v2(db_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM deliveries;", -1, &st, nullptr);
  // The order count comes from COUNT(*) and is 0 if the step yields no row; it turns each median
  // into rows per second.
  long long rows = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
  sqlite3_finalize(st);
  sqlite3_close(db);

  TStats h = Percentiles(http), c = Percentiles(cli);
  // CLI time over HTTP time is HTTP throughput relative to the CLI: 1,000,000 rows in 400 ms over
  // HTTP (2,500,000 rows/s) against 200 ms on the CLI gives 0.50, which passes.
  double ratio = h.p50 > 0 ? c.p50 / h.p50 : 0;
  Figure(Fmt("FIGURE 4 CSV export of %lld orders (%.1f MiB): p50 %.0f ms (%.0f rows/s), worst of 5 %.0f ms; "
             "sqlite3 -csv to a file (%.1f MiB) p50 %.0f ms (%.0f rows/s); throughput ratio %.2f (target >= 0.50) %s",
             rows, bytes / 1048576.0, h.p50, rows / (h.p50 / 1000), *std::max_element(http.begin(), http.end()),
             cli_bytes / 1048576.0, c.p50, rows / (c.p50 / 1000), ratio, ratio >= 0.5 ? "PASS" : "MISS"));
}

// --- figure 2: concurrent POST /api/delivery --------------------------------

struct TLoadResult {
  // Wall time of the run, from start to after every thread has joined.
  double seconds = 0;
  // Filled in by the caller from the engine's CPU readings, not by RunLoad.
  double engine_cpu_ms = 0;
  // Every finished exchange counts as answered; those whose status differs from the expected one
  // are also counted as unexpected.
  size_t answered = 0, unexpected = 0;
  std::vector<double> latencies;
};

// `clients` threads, each sending requests[i % n] over new connections
// until the time is up.
TLoadResult RunLoad(int port, int clients, double seconds, const std::vector<std::string>& requests, int expect) {
  // One shared atomic counter walks the request list round-robin across all clients together, so
  // no two clients follow the same sequence.
  std::atomic<size_t> next{0};
  // Each thread writes only its own slot, so no locking is needed until the join.
  std::vector<TLoadResult> per(clients);
  auto t0 = TClockType::now();
  auto deadline = t0 + std::chrono::duration_cast<TClockType::duration>(std::chrono::duration<double>(seconds));
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      TLoadResult& r = per[c];
      // A request started just before the deadline still finishes, which is why the elapsed time
      // is taken after the join.
      while (TClockType::now() < deadline) {
        const std::string& req = requests[next++ % requests.size()];
        auto s = TClockType::now();
        TLoopbackAnswer a = Exchange(port, req);
        r.latencies.push_back(MsSince(s));
        r.answered++;
        if (a.status != expect) r.unexpected++;
      }
    });
  for (std::thread& t : threads) t.join();
  TLoadResult all;
  all.seconds = MsSince(t0) / 1000;
  for (TLoadResult& r : per) {
    all.answered += r.answered;
    all.unexpected += r.unexpected;
    all.latencies.insert(all.latencies.end(), r.latencies.begin(), r.latencies.end());
  }
  return all;
}

// Builds 512 POST bodies; items and riders must be positive for the modulo. Three in five requests
// (i % 5 < 3) carry a rider from 1 to riders, the rest rider 0. For example, i=4 gives rider 0,
// "Refill Exchange", "Cash", qty 2, no fee. Customers repeat every 300, mpesa_ref is distinct for
// each i, cylinder_id runs from 1 to items, and every third body adds a delivery fee.
std::vector<std::string> DeliveryRequests(int items, int riders) {
  const char* sale_types[] = {"Refill Exchange", "Credit Empty", "Outright + Cylinder", "Refill Exchange"};
  const char* payments[] = {"M-Pesa", "Cash", "Credit", "Bank"};
  std::vector<std::string> out;
  for (int i = 0; i < 512; ++i) {
    int rider = i % 5 < 3 ? 1 + (i * 37) % riders : 0;
    std::string body = Fmt(
        "{\"customer_name\":\"Load Customer %d\",\"customer_phone\":\"0711%06d\",\"estate_address\":\"House %d, Umoja\","
        "\"cylinder_id\":%d,\"qty\":%d,\"empties_returned\":%d,\"sale_type\":\"%s\",\"payment_method\":\"%s\","
        "\"mpesa_ref\":\"QK%06dX\",\"rider_id\":%d%s}",
        i % 300, i % 300, i % 90, 1 + (i * 7919) % items, 1 + i % 3, i % 2, sale_types[i % 4], payments[(i / 4) % 4],
        i, rider, i % 3 == 0 ? ",\"delivery_fee\":150" : "");
    out.push_back(RequestText("POST", "/api/delivery", body));
  }
  return out;
}

void MeasureDeliveryLoad(const char* figure, const char* depot, int port, pid_t pid, double seconds, int items,
                         int riders) {
  // Ample stock first, booked as the depot would: a new-purchase batch per item.
  for (int id = 1; id <= items; ++id) {
    // Cylinder ids are assumed to run from 1 to items; any answer other than 200 stops the figure.
    TLoopbackAnswer a = Exchange(port, RequestText("POST", "/api/refill-batch",
                                                   Fmt("{\"cylinder_id\":%d,\"qty\":1000000,\"unit_cost\":1,"
                                                       "\"source_mode\":\"new_purchase\",\"supplier_name\":\"Bench\"}",
                                                       id)));
    if (a.status != 200) throw std::runtime_error(Fmt("refill batch for item %d answered %d", id, a.status));
  }
  // The baseline is a single GET to an unknown route that must answer 404, the engine's cheapest
  // path.
  const std::vector<std::string> unknown = {RequestText("GET", "/tovani-bench/unknown-route")};
  const std::vector<std::string> deliveries = DeliveryRequests(items, riders);
  // Alternating halves, so a slow moment of the machine hits both sides.
  TLoadResult base, load;
  for (int half = 0; half < 2; ++half) {
    // Each half runs the baseline and then the load for seconds/2 each, so each side gets
    // `seconds` in total: with 8 seconds, four 4-second runs, 16 seconds overall.
    for (auto [target, requests, expect] : {std::tuple{&base, &unknown, 404}, std::tuple{&load, &deliveries, 200}}) {
      const double cpu0 = CpuMs(pid);
      TLoadResult r = RunLoad(port, 8, seconds / 2, *requests, expect);
      target->engine_cpu_ms += CpuMs(pid) - cpu0;
      target->seconds += r.seconds;
      target->answered += r.answered;
      target->unexpected += r.unexpected;
      target->latencies.insert(target->latencies.end(), r.latencies.begin(), r.latencies.end());
    }
  }
  // Requests per second come from the summed answers over the summed seconds of both halves.
  double base_rps = base.answered / base.seconds, load_rps = load.answered / load.seconds;
  TStats b = Percentiles(base.latencies), l = Percentiles(load.latencies);
  double ratio = base_rps > 0 ? load_rps / base_rps : 0;
  // A PASS also needs every status on both sides to be the expected one; the per-request CPU
  // divides by at least 1.
  bool pass = ratio >= 0.5 && load.unexpected == 0 && base.unexpected == 0;
  Figure(Fmt("FIGURE %s POST /api/delivery on %s, 8 clients, new connection each: %.0f req/s, p50 %.2f ms, "
             "p99 %.2f ms, %zu not 200; GET unknown route (404): %.0f req/s, p50 %.2f ms, p99 %.2f ms, %zu not 404; "
             "ratio %.2f (target >= 0.50) %s; engine CPU per request: delivery %.3f ms, 404 %.3f ms",
             figure, depot, load_rps, l.p50, l.p99, load.unexpected, base_rps, b.p50, b.p99, base.unexpected, ratio,
             pass ? "PASS" : "MISS", load.engine_cpu_ms / std::max<size_t>(1, load.answered),
             base.engine_cpu_ms / std::max<size_t>(1, base.answered)));
}

// Returns MAX(id), not a count; it equals the row count only when ids run from 1 without gaps, and
// it is 0 for an empty table because NULL reads as 0.
int CountRows(const std::string& db_file, const char* table) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(db_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, (std::string("SELECT MAX(id) FROM ") + table + ";").c_str(), -1, &st, nullptr);
  int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

}  // namespace
}  // namespace tovani::bench

int main(int argc, char** argv) {
  using namespace tovani::bench;
  // Unknown arguments are ignored; a non-numeric --seconds becomes 0 through atof.
  std::string source_db, app_dir = TOVANI_APP_DIR;
  double seconds = 8;
  std::string figures = "2345";
  for (int i = 1; i < argc; ++i) {
    if (!std::strncmp(argv[i], "--db=", 5)) source_db = argv[i] + 5;
    else if (!std::strncmp(argv[i], "--app=", 6)) app_dir = argv[i] + 6;
    else if (!std::strncmp(argv[i], "--seconds=", 10)) seconds = std::atof(argv[i] + 10);
    else if (!std::strncmp(argv[i], "--figures=", 10)) figures = argv[i] + 10;
  }
  // A figure is chosen by its digit appearing anywhere in --figures, so "52" runs figures 5 and 2
  // in the code's fixed order.
  auto wanted = [&figures](char f) { return figures.find(f) != std::string::npos; };
  if (source_db.empty()) {
    std::fprintf(stderr, "usage: %s --db=FILE [--app=DIR] [--seconds=N] [--figures=2345]\n", argv[0]);
    return 2;
  }
  return RunInWorkFolder("http_bench", app_dir, source_db, [&](const TBenchFolders& f) {
    const std::string& folder = f.app;
    const std::string& db_file = f.db_file;
    // The cold-start runs come before the long-lived engine is started, so the two never run at
    // once.
    if (wanted('5')) MeasureColdStart(folder, db_file);
    TEngineProcess engine(folder);
    engine.Start();
    // Half a second of settling comes before the idle resident size is read; it is read even when
    // figure 5 is not wanted, but printed only then.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    long idle_kib = ResidentKiB(engine.Pid());
    if (wanted('3')) MeasureState(engine.Port(), engine.Pid(), db_file);
    if (wanted('5'))
      Figure(Fmt("FIGURE 5b resident memory (VmRSS): idle %.1f MiB (target < 25 MiB: %s), after the state "
                 "benchmark %.1f MiB",
                 idle_kib / 1024.0, idle_kib < 25 * 1024 ? "PASS" : "MISS", ResidentKiB(engine.Pid()) / 1024.0));
    if (wanted('4')) {
      MeasureExport(engine.Port(), db_file, f.work + "/sqlite3_export.csv");
      Figure(Fmt("FIGURE 5c resident memory after the CSV exports: %.1f MiB (no target)",
                 ResidentKiB(engine.Pid()) / 1024.0));
    }
    // Figure 2b uses the same engine after figures 3 and 4, on the copied year-old database.
    if (wanted('2'))
      MeasureDeliveryLoad("2b", "the year-old depot of figure 3", engine.Port(), engine.Pid(), seconds,
                          CountRows(db_file, "cylinders"), CountRows(db_file, "riders"));
    engine.Signal(SIGTERM);
    // The engine must exit with status 0 within 60 seconds of SIGTERM.
    if (engine.Wait(60000) != 0) throw std::runtime_error("the engine did not stop cleanly on SIGTERM");

    if (wanted('2')) {
      // The same catalogue and riders on their first day: no orders, no
      // ledger, no refill history yet.
      TBenchDbShape fresh;
      // The default shape with no orders, ledger rows or refill batches is written to the copy's
      // path only after the first engine has stopped; items and riders are then read back from it.
      fresh.orders = fresh.ledger_rows = fresh.refill_batches = 0;
      MakeBenchDatabase(db_file, fresh);
      TEngineProcess day_one(folder);
      day_one.Start();
      MeasureDeliveryLoad("2", "a first-day depot", day_one.Port(), day_one.Pid(), seconds, CountRows(db_file, "cylinders"),
                          CountRows(db_file, "riders"));
      day_one.Signal(SIGTERM);
      if (day_one.Wait(60000) != 0) throw std::runtime_error("the engine did not stop cleanly on SIGTERM");
    }
  });
}
